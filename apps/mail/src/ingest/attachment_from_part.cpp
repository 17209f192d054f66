/*
 * Turns one GMime leaf part into an attachment record or body text. The transfer-decoded bytes
 * come from decoded_content, and valid_utf8 makes any text valid UTF-8.
 */
#include "ingest/attachment_from_part.hpp"

#include "base/c_handle.hpp"
#include "base/utf8.hpp"
#include "ingest/content_bytes.hpp"
#include "mime_types/mime_for_filename.hpp"
#include "records/text_trim.hpp"

namespace mail::ingest {
namespace {

constexpr std::string_view kDefaultName = "attachment.bin";

std::string file_name(GMimeObject* part) {
  const char* name = g_mime_object_get_content_disposition_parameter(part, "filename");
  // An empty filename parameter counts as missing, so Content-Type "name" is tried next.
  if (name == nullptr || *name == '\0')
    name = g_mime_object_get_content_type_parameter(part, "name");
  if (name == nullptr) return std::string(kDefaultName);
  const std::string repaired = base::utf8::repair(name);
  const std::string_view trimmed = trim_text(repaired);
  // A name that is blank after trimming also falls back to the default.
  return trimmed.empty() ? std::string(kDefaultName) : std::string(trimmed);
}

// UTF-8 and its subset US-ASCII (also the default, RFC 2045 5.2) need no conversion, only repair;
// GMime's own conversion would silently drop invalid bytes.
bool needs_no_conversion(GMimeObject* part) {
  const char* charset = g_mime_object_get_content_type_parameter(part, "charset");
  if (charset == nullptr) return true;
  for (const char* same : {"utf-8", "utf8", "us-ascii", "ascii"}) {
    if (g_ascii_strcasecmp(charset, same) == 0) return true;
  }
  return false;
}

}  // namespace

MailAttachment attachment_from_part(GMimeObject* part) {
  MailAttachment attachment;
  attachment.filename = file_name(part);
  // The MIME type comes from the file name's extension, not from the part's Content-Type.
  attachment.mime = mime_types::mime_for_filename(attachment.filename);
  attachment.content = decoded_content(part);
  attachment.size = attachment.content.size();
  // A part whose body decodes to no bytes is recorded as not downloaded.
  attachment.downloaded = attachment.size > 0;
  return attachment;
}

std::string part_text(GMimeObject* part) {
  if (!GMIME_IS_TEXT_PART(part)) return {};
  if (needs_no_conversion(part)) return valid_utf8(decoded_content(part));
  base::CHandle<char, g_free> text(g_mime_text_part_get_text(GMIME_TEXT_PART(part)));
  // When GMime gives no converted text, the raw decoded bytes are repaired instead.
  if (!text) return valid_utf8(decoded_content(part));
  return valid_utf8(text.get());
}

bool is_html_part(GMimeObject* part) {
  GMimeContentType* type = g_mime_object_get_content_type(part);
  return type != nullptr && g_mime_content_type_is_type(type, "text", "html");
}

}  // namespace mail::ingest
