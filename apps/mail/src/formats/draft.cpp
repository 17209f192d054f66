/*
 * Converts drafts and their attachment references to and from JSON through Fields and
 * ObjectWriter. Both readers accept an object or, through ArrayForm::accepted, the array form that
 * lists the values in the order of the given field names.
 */
#include "formats/draft.hpp"

namespace {

using base::json::ArrayForm;
using base::json::Fields;
using base::json::ObjectWriter;
using base::json::take;
using base::json::Value;

}  // namespace

Value base::json::Codec<mail::DraftAttachment>::write(const mail::DraftAttachment& a) {
  return ObjectWriter()
      .field("content_id", a.content_id)
      .field("filename", a.filename)
      .field("mime", a.mime)
      .field("size", a.size)
      .done();
}

// All four attachment fields are required, in either form.
std::expected<mail::DraftAttachment, std::string> base::json::Codec<mail::DraftAttachment>::read(
    const Value& v) {
  auto f = Fields::open(v, {"content_id", "filename", "mime", "size"}, ArrayForm::accepted);
  if (!f) return std::unexpected(f.error());
  mail::DraftAttachment a;
  std::string error;
  if (!take(f->required<std::string>("content_id"), a.content_id, error) ||
      !take(f->required<std::string>("filename"), a.filename, error) ||
      !take(f->required<std::string>("mime"), a.mime, error) ||
      !take(f->required<std::uint64_t>("size"), a.size, error)) {
    return std::unexpected(error);
  }
  return a;
}

Value base::json::Codec<mail::DraftData>::write(const mail::DraftData& d) {
  ObjectWriter writer;
  writer.field("to", d.to)
      .field("cc", d.cc)
      .field("bcc", d.bcc)
      .field("subject", d.subject)
      .field("body", d.body)
      .field("html_body", d.html_body)
      .field("calendar_ics", d.calendar_ics)
      .field("attachments", d.attachments);
  // Only a reply writes its thread, so every other draft keeps the shape readers already know.
  if (d.in_reply_to || !d.references.empty()) {
    // Both fields go out together once either is set, so a reader never sees one without the
    // other.
    writer.field("in_reply_to", d.in_reply_to).field("references", d.references);
  }
  return writer.done();
}

// The field list also fixes the positions used by the array form.
std::expected<mail::DraftData, std::string> base::json::Codec<mail::DraftData>::read(
    const Value& v) {
  auto f = Fields::open(v,
                        {"to", "cc", "bcc", "subject", "body", "html_body", "calendar_ics",
                         "attachments", "in_reply_to", "references"},
                        ArrayForm::accepted);
  if (!f) return std::unexpected(f.error());
  using Text = std::optional<std::string>;
  mail::DraftData d;
  std::string error;
  // In the array form only the trailing fields may be left out, so html_body must be there
  // (null allowed) whenever the two after it are.
  auto html_body =
      v.is_array() ? f->required<Text>("html_body") : f->or_default<Text>("html_body", {});
  // html_body was read ahead of the chain, but its result is taken in field order, so an earlier
  // failing field still reports first.
  if (!take(f->required<std::string>("to"), d.to, error) ||
      !take(f->required<std::string>("cc"), d.cc, error) ||
      !take(f->required<std::string>("bcc"), d.bcc, error) ||
      !take(f->required<std::string>("subject"), d.subject, error) ||
      !take(f->required<std::string>("body"), d.body, error) ||
      !take(std::move(html_body), d.html_body, error) ||
      !take(f->or_default<Text>("calendar_ics", {}), d.calendar_ics, error) ||
      !take(f->or_default<std::vector<mail::DraftAttachment>>("attachments", {}), d.attachments,
            error) ||
      !take(f->or_default<Text>("in_reply_to", {}), d.in_reply_to, error) ||
      !take(f->or_default<std::vector<std::string>>("references", {}), d.references, error)) {
    // error holds the message of the first field that failed.
    return std::unexpected(error);
  }
  return d;
}
