#pragma once
// Moving attachment bytes into and out of the blob store. Staging runs on the interface thread
// when the file picker answers; loading also runs on the engine thread while a message is built.
// The store is passed in; nothing here keeps state.
#include <expected>
#include <string>
#include <string_view>

#include "doc/blob_store.hpp"
#include "formats/draft.hpp"

namespace mail {

// Stages a file the user picked: `fd` is an open descriptor and is closed on every path.
std::expected<DraftAttachment, std::string> stage_attachment(const zelk_doc::BlobStore& store,
                                                             int fd, std::string_view display_name);

// Puts `bytes` into the store, reads them back and checks them before answering the attachment.
std::expected<DraftAttachment, std::string> retain_attachment_content(
    const zelk_doc::BlobStore& store, std::string_view bytes, std::string_view display_name);

// The attachment's bytes, checked against its size and its content id.
std::expected<std::string, std::string> load_attachment_content(const zelk_doc::BlobStore& store,
                                                                const DraftAttachment& attachment);

}  // namespace mail
