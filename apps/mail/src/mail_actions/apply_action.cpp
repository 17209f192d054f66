/*
 * Turns each MailAction variant into document edits through one run overload per variant, which
 * apply_mail_action picks with std::visit. Every id list first passes bounded_ids, and all runs
 * except Purge skip, one by one, ids whose message the document does not hold. Labels, folder
 * names and drafts pass sanitize_text or sanitize_draft before they are written. An input that
 * fails a bound turns its action into a no-op that still reports success; only Purge returns an
 * error.
 */
#include "mail_actions/apply_action.hpp"

#include "base/utf8.hpp"
#include "doc/local_store.hpp"
#include "mail_actions/bounds.hpp"
#include "mail_actions/draft_bounds.hpp"

namespace mail::actions {
namespace {

using zelk_actions::ActionError;
using zelk_document::Document;
using Result = std::expected<void, ActionError>;

// Calls f once for each bounded, distinct id whose message is present, in list order; absent ids
// are passed over without error.
template <class F>
void for_each_present(const Document& doc, const std::vector<std::string>& ids, F&& f) {
  for (std::string_view id : bounded_ids(ids)) {
    if (doc::is_message_present(doc, id)) f(id);
  }
}

// Works on raw bytes. The first loop catches C0 controls and DEL. C1 controls need the two-byte
// check below because their UTF-8 form starts with 0xC2: "a\xC2\x85b" is caught at i = 1.
bool has_control_character(std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x1F || c == 0x7F) return true;
  }
  // U+0080-U+009F are 0xC2 0x80-0x9F in UTF-8.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if (static_cast<unsigned char>(text[i]) == 0xC2 && next >= 0x80 && next <= 0x9F) return true;
  }
  return false;
}

// Counts code points of the repaired text, not bytes, so an id of 128 two-byte letters still fits
// the 128-character limit.
bool folder_id_fits(std::string_view id) {
  return base::utf8::count(base::utf8::repair(id)) <= kMaxFolderIdChars;
}

Result run(Document& d, const action::SetRead& a) {
  for_each_present(d, a.ids, [&](std::string_view id) { doc::set_message_read(d, id, a.read); });
  return {};
}

Result run(Document& d, const action::SetStarred& a) {
  for_each_present(d, a.ids,
                   [&](std::string_view id) { doc::set_message_starred(d, id, a.starred); });
  return {};
}

Result run(Document& d, const action::Move& a) {
  // Only fixed folder roles can be targets; a name parse_folder_role does not know leaves the
  // action a successful no-op.
  const auto role = parse_folder_role(a.folder);
  // Starred is a view over every folder, not a place a message can live in.
  if (!role || *role == FolderRole::Starred) return {};
  for_each_present(d, a.ids, [&](std::string_view id) { doc::set_message_folder(d, id, *role); });
  return {};
}

// All or nothing: every id must be present and in Trash before any is marked purged, so one stray
// id refuses the whole list and changes nothing. A list that is empty after bounding (only blank
// ids, say) is refused too.
Result run(Document& d, const action::Purge& a) {
  const auto ids = bounded_ids(a.ids);
  const auto refused = [] {
    return std::unexpected(ActionError::rejected(std::string(kPurgeRefusal)));
  };
  if (ids.empty()) return refused();
  for (std::string_view id : ids) {
    if (!doc::is_message_present(d, id) || doc::message_folder(d, id) != FolderRole::Trash) {
      return refused();
    }
  }
  for (std::string_view id : ids) doc::mark_message_purged(d, id);
  return {};
}

Result run(Document& d, const action::AddLabel& a) {
  // A label that is empty after sanitizing (blank, or only control characters) does nothing.
  const std::string label = sanitize_text(a.label, kMaxLabelChars, TextLines::Single);
  if (label.empty()) return {};
  for_each_present(d, a.ids, [&](std::string_view id) { doc::add_message_label(d, id, label); });
  return {};
}

Result run(Document& d, const action::RemoveLabel& a) {
  const std::string label = sanitize_text(a.label, kMaxLabelChars, TextLines::Single);
  if (label.empty()) return {};
  for_each_present(d, a.ids, [&](std::string_view id) { doc::remove_message_label(d, id, label); });
  return {};
}

Result run(Document& d, const action::CreateFolder& a) {
  const std::string name = sanitize_text(a.name, kMaxFolderNameChars, TextLines::Single);
  // A role key would shadow a fixed folder, and a control character would end up inside the
  // folder's address.
  if (name.empty() || !folder_id_fits(a.id) || parse_folder_role(a.id) ||
      has_control_character(a.id)) {
    return {};
  }
  // The id is checked but passed on as given; only the display name is rewritten by sanitizing.
  doc::create_folder(d, a.id, name);
  return {};
}

Result run(Document& d, const action::RenameFolder& a) {
  const std::string name = sanitize_text(a.name, kMaxFolderNameChars, TextLines::Single);
  if (name.empty() || !folder_id_fits(a.id)) return {};
  // The new name gets the same bound and single-line treatment as at creation.
  doc::rename_folder(d, a.id, name);
  return {};
}

Result run(Document& d, const action::DeleteFolder& a) {
  // An id over the limit is ignored; any other id is handed to doc::delete_folder as given.
  if (folder_id_fits(a.id)) doc::delete_folder(d, a.id);
  return {};
}

Result run(Document& d, const action::SaveDraft& a) {
  // Only the bounded copy reaches the document, never the draft as received.
  doc::save_draft(d, sanitize_draft(a.draft));
  return {};
}

Result run(Document& d, const action::DiscardDraft&) {
  doc::discard_draft(d);
  return {};
}

}  // namespace

// Each MailAction variant needs a run overload above, or this visit does not compile.
std::expected<void, ActionError> apply_mail_action(const MailAction& action, Document& document) {
  return std::visit([&](const auto& a) { return run(document, a); }, action);
}

}  // namespace mail::actions
