/*
 * Renders a MailAction as one line of text. The Describe visitor gives each variant's name and
 * fields, and every string goes through debug_quoted, so quotes, backslashes and control
 * characters never appear raw. Lists are bracketed and comma separated, optional text shows as
 * Some(...) or None, and a draft shows its address fields, subject, bodies, invitation and
 * attachments.
 */
#include "mail_actions/debug_text.hpp"

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace mail::actions {
namespace {

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (char32_t c : base::utf8::decode(base::utf8::repair(text))) {
    switch (c) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
          base::utf8::append(out, c);
        }
    }
  }
  return out + "\"";
}

std::string list(const std::vector<std::string>& items) {
  std::string out = "[";
  // The separator goes before every item except the first: {"a", "b"} gives ["a", "b"], and an
  // empty list gives [].
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + debug_quoted(items[i]);
  return out + "]";
}

std::string optional_text(const std::optional<std::string>& text) {
  return text ? "Some(" + debug_quoted(*text) + ")" : "None";
}

std::string draft_text(const DraftData& d) {
  std::string attachments = "[";
  for (std::size_t i = 0; i < d.attachments.size(); ++i) {
    const DraftAttachment& a = d.attachments[i];
    // Each attachment shows its three text fields quoted and its size as a bare number, with ", "
    // between entries.
    attachments += fmt::format(
        "{}DraftAttachment {{ content_id: {}, filename: {}, mime: {}, size: {} }}", i ? ", " : "",
        debug_quoted(a.content_id), debug_quoted(a.filename), debug_quoted(a.mime), a.size);
  }
  attachments += "]";
  return fmt::format(
      "DraftData {{ to: {}, cc: {}, bcc: {}, subject: {}, body: {}, html_body: {}, "
      "calendar_ics: {}, attachments: {} }}",
      debug_quoted(d.to), debug_quoted(d.cc), debug_quoted(d.bcc), debug_quoted(d.subject),
      debug_quoted(d.body), optional_text(d.html_body), optional_text(d.calendar_ics), attachments);
}

// One operator() per variant; std::visit in debug_text does not compile if a variant has none. fmt
// prints the bool fields as true or false.
struct Describe {
  std::string operator()(const action::SetRead& a) const {
    return fmt::format("SetRead {{ ids: {}, read: {} }}", list(a.ids), a.read);
  }
  std::string operator()(const action::SetStarred& a) const {
    return fmt::format("SetStarred {{ ids: {}, starred: {} }}", list(a.ids), a.starred);
  }
  std::string operator()(const action::Move& a) const {
    return fmt::format("Move {{ ids: {}, folder: {} }}", list(a.ids), debug_quoted(a.folder));
  }
  std::string operator()(const action::Purge& a) const {
    return fmt::format("Purge {{ ids: {} }}", list(a.ids));
  }
  std::string operator()(const action::AddLabel& a) const {
    return fmt::format("AddLabel {{ ids: {}, label: {} }}", list(a.ids), debug_quoted(a.label));
  }
  std::string operator()(const action::RemoveLabel& a) const {
    return fmt::format("RemoveLabel {{ ids: {}, label: {} }}", list(a.ids), debug_quoted(a.label));
  }
  std::string operator()(const action::CreateFolder& a) const {
    return fmt::format("CreateFolder {{ id: {}, name: {} }}", debug_quoted(a.id),
                       debug_quoted(a.name));
  }
  std::string operator()(const action::RenameFolder& a) const {
    return fmt::format("RenameFolder {{ id: {}, name: {} }}", debug_quoted(a.id),
                       debug_quoted(a.name));
  }
  std::string operator()(const action::DeleteFolder& a) const {
    return fmt::format("DeleteFolder {{ id: {} }}", debug_quoted(a.id));
  }
  std::string operator()(const action::SaveDraft& a) const {
    return "SaveDraft(" + draft_text(a.draft) + ")";
  }
  // The variant has no fields, so only its name is printed.
  std::string operator()(const action::DiscardDraft&) const { return "DiscardDraft"; }
};

}  // namespace

std::string debug_text(const MailAction& action) {
  return std::visit(Describe{}, action);
}

}  // namespace mail::actions
