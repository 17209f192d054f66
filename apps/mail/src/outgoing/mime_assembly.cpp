/*
 * Builds a GMime message tree from checked parts and writes it out with CRLF line ends.
 * assemble_message sets the header fields first, then builds the body from the inside out: a
 * text/plain part, then that part with an HTML part in multipart/alternative, then that result
 * with the attachment parts in multipart/mixed. Each GMime object is adopted into a smart pointer,
 * so each local handle releases only the reference it took. GMime is set up before any of this
 * runs.
 */
#include "outgoing/mime_assembly.hpp"

#include <gmime/gmime.h>

#include <string_view>

#include "base/c_handle.hpp"
#include "base/codec.hpp"
#include "outgoing/builder_addresses.hpp"
#include "outgoing/gmime_handle.hpp"

namespace mail::outgoing {

namespace {

// Line ends become LF here and CRLF when the message is written, so a body that mixes the
// two never ends up with a stray CR encoded into the text.
std::string unix_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // Skips the LF of a CR LF pair so the pair yields one LF. E.g. "a\r\nb\rc" becomes
      // "a\nb\nc".
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

void set_content(GMimePart* part, std::string_view bytes) {
  // The wrapper starts with the default encoding; the caller then sets the real transfer encoding
  // on the part.
  auto stream = adopt(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
  auto wrapper =
      adopt(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  g_mime_part_set_content(part, wrapper.get());
}

// The charset is set after the content: GMime picks one of its own when given text directly.
base::GObjectPtr<GMimeObject> text_part(const char* subtype, std::string_view text) {
  auto object = adopt(GMIME_OBJECT(g_mime_text_part_new_with_subtype(subtype)));
  GMimePart* part = GMIME_PART(object.get());
  set_content(part, unix_line_ends(text));
  g_mime_text_part_set_charset(GMIME_TEXT_PART(part), "utf-8");
  // 7bit-safe: quoted-printable or base64 as the content needs, so no line exceeds 998 bytes.
  g_mime_part_set_content_encoding(
      part, g_mime_part_get_best_content_encoding(part, GMIME_ENCODING_CONSTRAINT_7BIT));
  return object;
}

void set_utf8_parameter(GMimeParamList* list, const char* name) {
  // A part with no parameter list, or a list without this parameter, leaves nothing to mark.
  if (list == nullptr) return;
  if (GMimeParam* param = g_mime_param_list_get_parameter(list, name)) {
    g_mime_param_set_charset(param, "utf-8");
  }
}

base::GObjectPtr<GMimeObject> attachment_part(const AttachmentPayload& attachment) {
  // The type is parsed from the normalized text, so parameters such as method=REQUEST reach the
  // Content-Type field.
  auto type = adopt(g_mime_content_type_parse(nullptr, attachment.mime.c_str()));
  auto object = adopt(GMIME_OBJECT(g_mime_part_new()));
  GMimePart* part = GMIME_PART(object.get());
  g_mime_object_set_content_type(GMIME_OBJECT(part), type.get());
  g_mime_object_set_disposition(GMIME_OBJECT(part), GMIME_DISPOSITION_ATTACHMENT);
  g_mime_part_set_filename(part, attachment.filename.c_str());
  // RFC 2231 file names: without this GMime labels non-ASCII names iso-8859-1.
  set_utf8_parameter(g_mime_content_disposition_get_parameters(
                         g_mime_object_get_content_disposition(GMIME_OBJECT(part))),
                     "filename");
  // The Content-Type name parameter, when present, gets the same UTF-8 marking as the filename.
  set_utf8_parameter(g_mime_content_type_get_parameters(type.get()), "name");
  set_content(part, attachment.bytes);
  // Attachments are always base64, whatever their bytes, while text parts get an encoding chosen
  // from their content.
  g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
  return object;
}

base::GObjectPtr<GMimeObject> multipart(const char* subtype,
                                        const std::vector<base::GObjectPtr<GMimeObject>>& parts) {
  auto object = adopt(GMIME_OBJECT(g_mime_multipart_new_with_subtype(subtype)));
  // Parts are added in vector order, and that is their order in the written message.
  for (const auto& part : parts) g_mime_multipart_add(GMIME_MULTIPART(object.get()), part.get());
  return object;
}

// The domain of the sender's address when it is a plain host name, so the id says nothing
// about this machine.
std::string message_id_domain(std::string_view address) {
  // The domain is the text after the last '@'; without an '@' it is empty, and the fallback is
  // used.
  const std::size_t at = address.rfind('@');
  const std::string_view domain = at == address.npos ? std::string_view() : address.substr(at + 1);
  bool plain = !domain.empty();
  for (const char c : domain) {
    plain &= (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             c == '-' || c == '.';
  }
  return plain ? std::string(domain) : std::string("localhost");
}

void add_addresses(GMimeMessage* message, GMimeAddressType kind,
                   const std::vector<Contact>& contacts) {
  // Returns before building a list, so an empty To or Cc never appends an empty list.
  if (contacts.empty()) return;
  auto list = to_builder_addresses(contacts);
  internet_address_list_append(g_mime_message_get_addresses(message, kind), list.get());
}

}  // namespace

std::expected<BuiltMessage, std::string> assemble_message(const OutgoingParts& parts) {
  ensure_gmime_ready();
  auto message = adopt(g_mime_message_new(FALSE));

  add_addresses(message.get(), GMIME_ADDRESS_TYPE_FROM,
                {Contact::make(parts.sender.label(), parts.sender.address)});
  g_mime_message_set_subject(message.get(), parts.subject.c_str(), "utf-8");
  base::CHandle<GDateTime, g_date_time_unref> now(g_date_time_new_now_utc());
  g_mime_message_set_date(message.get(), now.get());
  // 16 random bytes in hex before the '@'. The id is kept without brackets, and it is returned
  // with the bytes so the sent copy can be found by it.
  const std::string id =
      base::hex_lower(base::random_bytes(16)) + "@" + message_id_domain(parts.sender.address);
  g_mime_message_set_message_id(message.get(), id.c_str());
  add_addresses(message.get(), GMIME_ADDRESS_TYPE_TO, parts.to);
  add_addresses(message.get(), GMIME_ADDRESS_TYPE_CC, parts.cc);
  if (parts.in_reply_to) {
    // Identifiers are stored without angle brackets, so the brackets are added here.
    const std::string value = "<" + *parts.in_reply_to + ">";
    g_mime_object_set_header(GMIME_OBJECT(message.get()), "In-Reply-To", value.c_str(), nullptr);
  }
  if (!parts.references.empty()) {
    std::string value;
    for (const std::string& reference : parts.references) {
      // Each id is bracketed and separated by one space; ids a and b give "<a> <b>".
      value += (value.empty() ? "<" : " <") + reference + ">";
    }
    g_mime_object_set_header(GMIME_OBJECT(message.get()), "References", value.c_str(), nullptr);
  }
  g_mime_object_set_header(GMIME_OBJECT(message.get()), "MIME-Version", "1.0", nullptr);

  base::GObjectPtr<GMimeObject> body = text_part("plain", parts.body);
  if (parts.html_body) {
    std::vector<base::GObjectPtr<GMimeObject>> alternatives;
    // The plain part goes first: in multipart/alternative the last part is the preferred one, so
    // readers that can show HTML pick it.
    alternatives.push_back(std::move(body));
    alternatives.push_back(text_part("html", *parts.html_body));
    body = multipart("alternative", alternatives);
  }
  if (!parts.attachments.empty()) {
    std::vector<base::GObjectPtr<GMimeObject>> mixed;
    // The body, plain or alternative, is the first part of multipart/mixed; the attachments follow
    // in list order.
    mixed.push_back(std::move(body));
    for (const auto& attachment : parts.attachments) mixed.push_back(attachment_part(attachment));
    body = multipart("mixed", mixed);
  }
  g_mime_message_set_mime_part(message.get(), body.get());

  base::CHandle<GMimeFormatOptions, g_mime_format_options_free> options(
      g_mime_format_options_new());
  // The DOS newline format turns the LF line ends made by unix_line_ends into CRLF on output.
  g_mime_format_options_set_newline_format(options.get(), GMIME_NEWLINE_FORMAT_DOS);
  auto stream = adopt(g_mime_stream_mem_new());
  if (g_mime_object_write_to_stream(GMIME_OBJECT(message.get()), options.get(), stream.get()) < 0) {
    return std::unexpected(std::string("could not serialize the message"));
  }
  // The byte array belongs to the memory stream, so its contents are copied into the string before
  // the stream handle is released.
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
  return BuiltMessage{std::string(reinterpret_cast<const char*>(bytes->data), bytes->len), id};
}

}  // namespace mail::outgoing
