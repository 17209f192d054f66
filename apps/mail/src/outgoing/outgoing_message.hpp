#pragma once
// Builds the RFC 5322 bytes of a draft for sending: on the interface thread as a test build
// before a send is queued, and on the engine thread right before SMTP submission. Reads
// attachment content back from the blob store and verifies it; holds no state.
#include <expected>
#include <string>

#include "doc/blob_store.hpp"
#include "formats/draft.hpp"
#include "outgoing/mime_assembly.hpp"
#include "records/message.hpp"

namespace mail::outgoing {

// The message, or the first failure: an unsafe address or display name, an attachment that
// cannot be read back, or a calendar payload that is not a bounded invitation. Bcc recipients
// are never written into the bytes; they travel in the SMTP envelope only.
std::expected<std::string, std::string> build_outgoing_message(const zelk_doc::BlobStore& store,
                                                               const Contact& sender,
                                                               const DraftData& draft);
// The same with the Message-ID it was given, which its copy in Sent is found by.
std::expected<BuiltMessage, std::string> build_message(const zelk_doc::BlobStore& store,
                                                       const Contact& sender,
                                                       const DraftData& draft);

}  // namespace mail::outgoing
