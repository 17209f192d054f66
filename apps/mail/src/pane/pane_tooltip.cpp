// What a pane's controls say when the pointer rests on them.
#include "pane/pane.hpp"

namespace mail::pane {

namespace {

// The switch returns for each of the five actions; the empty string after it is reached only by a
// value outside them.
std::string_view bulk_tooltip(BulkAction action) {
  switch (action) {
    case BulkAction::Archive:
      return "Archive selected messages (E)";
    case BulkAction::Trash:
      return "Move selected messages to Trash (Delete)";
    case BulkAction::Purge:
      return "Delete selected trashed messages permanently (Shift+Delete)";
    case BulkAction::MarkRead:
      return "Mark selected messages read";
    case BulkAction::MarkUnread:
      return "Mark selected messages unread";
  }
  return "";
}

// False when there is no id or the store no longer holds the message.
bool is_starred(const MailState& s, const std::optional<base::Uuid>& id) {
  const MailMessage* m = id ? s.store().get(*id) : nullptr;
  return m != nullptr && m->starred;
}

// std::visit needs an overload for every PaneTarget alternative, so a new target does not compile
// until it is given a tooltip here. Star wording follows the message's current starred flag, not
// the one at layout time.
std::string tooltip_for(const MailState& s, const PaneTarget& target) {
  struct Visitor {
    const MailState& s;
    std::string operator()(const target::Compose&) const { return "Compose (C)"; }
    std::string operator()(const target::OpenAccount&) const { return "Open account"; }
    std::string operator()(const target::ToggleAccount&) const {
      return "Expand or collapse account";
    }
    std::string operator()(const target::AccountSettings&) const { return "Account settings"; }
    std::string operator()(const target::AddAccount&) const { return "Add account"; }
    std::string operator()(const target::OpenFolder&) const { return "Open folder"; }
    std::string operator()(const target::OpenMessage& t) const {
      const MailMessage* m = s.store().get(t.id);
      return m != nullptr && m->folder == FolderRole::Drafts ? "Edit draft" : "Open message";
    }
    std::string operator()(const target::ToggleStar& t) const {
      return is_starred(s, t.id) ? "Unstar (S)" : "Star (S)";
    }
    std::string operator()(const target::SearchField&) const { return "Search mail (/ or Ctrl+F)"; }
    std::string operator()(const target::ClearSearch&) const { return "Clear search"; }
    std::string operator()(const target::Refresh&) const { return "Refresh (F5)"; }
    std::string operator()(const target::ToggleBulk&) const {
      return s.bulk_mode ? "Done selecting messages (Esc)" : "Select messages for bulk actions (X)";
    }
    std::string operator()(const target::SelectAll&) const { return "Select all visible messages"; }
    std::string operator()(const target::Bulk& t) const {
      return std::string(bulk_tooltip(t.action));
    }
    std::string operator()(const target::Reply&) const { return "Reply (R)"; }
    std::string operator()(const target::Archive&) const { return "Archive (E)"; }
    std::string operator()(const target::Delete&) const { return "Delete (Delete)"; }
    std::string operator()(const target::ReaderStar&) const {
      // ReaderStar carries no id, so the selected message decides; the reader's buttons are laid
      // out only when there is a selection.
      return is_starred(s, s.selected) ? "Unstar (S)" : "Star (S)";
    }
    std::string operator()(const target::MarkUnread&) const { return "Mark unread (U)"; }
  };
  return std::visit(Visitor{s}, target);
}

}  // namespace

// The remote-content toggle and attachment chips live in reader_layout_ rather than the hit list,
// so a reader pane checks them first, toggle before chips. Any other point answers through
// hit_test, and a point over no control gives no tooltip.
std::optional<std::string> Pane::tooltip() const {
  return state_.read([&](const MailState& s) -> std::optional<std::string> {
    const zelk_ui::Point p = s.pointer;
    if (kind_ == PaneKind::MailReader) {
      if (reader_layout_.remote_toggle && reader_layout_.remote_toggle->contains(p)) {
        return "Load or block remote images";
      }
      for (const AttachmentHit& chip : reader_layout_.attachment_hits) {
        if (chip.rect.contains(p)) return "Save attachment";
      }
    }
    if (const auto target = hit_test(p)) return tooltip_for(s, *target);
    return std::nullopt;
  });
}

}  // namespace mail::pane
