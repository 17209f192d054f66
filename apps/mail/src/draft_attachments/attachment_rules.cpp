/*
 * Holds the checks and cleaners for a draft's attachment references. is_valid_attachment judges a
 * stored entry as it is, without repairing it. sanitize_attachment_name and normalize_mime repair
 * names and types that come from users or peers. normalize_draft_attachments combines these,
 * keeping the valid entries in order within the count and byte limits and dropping duplicate
 * content ids.
 */
#include "draft_attachments/attachment_rules.hpp"

#include <unordered_set>

#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "doc/blob_store.hpp"

namespace mail {
namespace {

bool is_control(char32_t c) {
  // C0 controls, DEL and the C1 range 128-159.
  return c < 32 || (c >= 127 && c <= 159);
}

// RFC 2045 5.1: token := 1*<any (US-ASCII) CHAR except SPACE, CTLs, or tspecials>.
bool is_token_char(char c) {
  if (c < '!' || c > '~') return false;
  // Because '/' is one of the tspecials, normalize_mime tests the type and the subtype as two
  // separate tokens.
  return std::string_view("()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
}

bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!is_token_char(c)) return false;
  }
  return true;
}

}  // namespace

std::string attachment_content_id(std::string_view blob_key) {
  return std::string(kAttachmentContentIdPrefix) + std::string(blob_key);
}

bool is_valid_content_id(std::string_view content_id) {
  return content_id.starts_with(kAttachmentContentIdPrefix) &&
         zelk_doc::BlobStore::is_valid_key(content_id.substr(kAttachmentContentIdPrefix.size()));
}

bool is_valid_attachment(const DraftAttachment& a) {
  if (!is_valid_content_id(a.content_id)) return false;
  if (a.filename.empty() || !base::utf8::is_valid(a.filename)) return false;
  const std::u32string name = base::utf8::decode(a.filename);
  // The length is counted in code points after decoding, not in bytes.
  if (name.size() > kMaxAttachmentNameChars) return false;
  for (char32_t c : name) {
    if (c == U'/' || c == U'\\' || is_control(c)) return false;
  }
  // The MIME type here is only bounded and required to hold a slash; it is not tokenized the way
  // normalize_mime does it.
  if (!base::utf8::is_valid(a.mime) || base::utf8::count(a.mime) > kMaxMimeChars ||
      a.mime.find('/') == std::string::npos) {
    return false;
  }
  return a.size <= kMaxAttachmentBytes;
}

std::string sanitize_attachment_name(std::string_view name) {
  // Invalid sequences become U+FFFD first, so an over-long encoding of "/" can never turn into
  // a separator later.
  const std::u32string chars = base::utf8::decode(base::utf8::repair(name));
  // Only the part after the last '/' or '\', whichever comes later, is kept. For example,
  // "C:\Users\x\report.pdf" gives "report.pdf", and "../" leaves nothing and gives "attachment".
  const std::size_t last_separator = chars.find_last_of(U"/\\");
  const std::size_t start = last_separator == std::u32string::npos ? 0 : last_separator + 1;
  std::u32string kept;
  // The 180-character cap counts kept characters before trimming, so the trimmed result can be
  // shorter.
  for (std::size_t i = start; i < chars.size() && kept.size() < kMaxAttachmentNameChars; ++i) {
    const char32_t c = chars[i];
    if (c == U'/' || c == U'\\' || is_control(c)) continue;
    kept.push_back(c);
  }
  std::string out(base::unicode::trim(base::utf8::encode(kept)));
  if (out.empty() || out == "." || out == "..") return "attachment";
  return out;
}

std::string normalize_mime(std::string_view text) {
  std::string kept;
  for (char c : text) {
    if (kept.size() == kMaxMimeChars) break;
    // Spaces, controls, quotes, backslashes and anything outside ASCII are dropped, and letter
    // case is kept. For example, "Text/Plain; charset=utf-8" becomes "Text/Plain;charset=utf-8"
    // here and "Text/Plain" after the cut at ';'.
    if (c >= '!' && c <= '~' && c != '"' && c != '\\') kept.push_back(c);
  }
  // A parameter would travel into the Content-Type header of an outgoing message: drop it.
  if (const auto semicolon = kept.find(';'); semicolon != std::string::npos) {
    kept.resize(semicolon);
  }
  const auto slash = kept.find('/');
  // Both sides must be non-empty tokens, so "image/" and "a/b/c" both become
  // application/octet-stream.
  if (slash == std::string::npos || !is_token(std::string_view(kept).substr(0, slash)) ||
      !is_token(std::string_view(kept).substr(slash + 1))) {
    return "application/octet-stream";
  }
  return kept;
}

std::vector<DraftAttachment> normalize_draft_attachments(std::span<const DraftAttachment> list) {
  std::vector<DraftAttachment> out;
  std::unordered_set<std::string_view> content_ids;
  std::uint64_t total = 0;
  for (const DraftAttachment& a : list) {
    // Once 16 entries are kept, the loop keeps running but adds nothing more.
    if (out.size() >= kMaxDraftAttachments) continue;
    if (!is_valid_attachment(a)) continue;
    // Both are bounded (size by 32 MiB, total by 128 MiB), so the sum cannot overflow.
    if (total + a.size > kMaxDraftAttachmentBytes) continue;
    // The views point into `list`, which outlives the set. Only entries that passed the earlier
    // checks are recorded, so the first valid copy of an id wins.
    if (!content_ids.insert(a.content_id).second) continue;
    DraftAttachment copy = a;
    copy.mime = normalize_mime(a.mime);
    total += a.size;
    out.push_back(std::move(copy));
  }
  return out;
}

}  // namespace mail
