#pragma once
// The limits and checks of a draft's attachment list. A draft keeps only references into the
// blob store; these rules decide which references a draft may hold and clean the texts that
// travel with them. Pure functions, safe on any thread.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/draft.hpp"

namespace mail {

inline constexpr std::uint64_t kMaxAttachmentBytes = 33'554'432;  // 32 MiB
inline constexpr std::size_t kMaxDraftAttachments = 16;
inline constexpr std::uint64_t kMaxDraftAttachmentBytes = 134'217'728;  // 128 MiB
inline constexpr std::size_t kMaxAttachmentNameChars = 180;
inline constexpr std::size_t kMaxMimeChars = 127;
inline constexpr std::string_view kAttachmentContentIdPrefix = "mail-attachment:blake3:";

// "mail-attachment:blake3:" + key.
std::string attachment_content_id(std::string_view blob_key);

// The prefix followed by exactly 64 digits 0-9 or a-f.
bool is_valid_content_id(std::string_view content_id);

// Valid content id; file name of 1 to 180 characters of valid UTF-8 without "/", "\" or control
// characters; MIME type of at most 127 characters holding "/"; size at most 32 MiB.
bool is_valid_attachment(const DraftAttachment& attachment);

// The last path component of a name the user or a peer gave, without control characters, cut
// to 180 characters and trimmed; "attachment" when nothing usable is left.
std::string sanitize_attachment_name(std::string_view name);

// A bare "type/subtype" made of MIME token characters, never a parameter, a space or a line
// break; "application/octet-stream" when the text holds no such type.
std::string normalize_mime(std::string_view text);

// The valid attachments in input order, at most 16 and 128 MiB in all, each content id once,
// each MIME type normalized. Entries that do not fit are dropped silently.
std::vector<DraftAttachment> normalize_draft_attachments(std::span<const DraftAttachment> list);

}  // namespace mail
