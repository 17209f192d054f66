// The panes' controls performed through their semantic addresses: accounts and folders of the
// sidebar, the list's bulk toolbar and rows, the reader's buttons. Each checks that what it
// addresses is still there in the state it needs, then runs the same state mutators as a click
// or a key, and drains the request queue.
#include <algorithm>

#include "app/mail_app.hpp"
#include "app/pane_addresses.hpp"
#include "app/window_surfaces.hpp"
#include "state/user_actions.hpp"

namespace mail::app {
namespace {

using zelk_ui::Invocation;

struct PaneActionRunner {
  MailApp& app;
  zelk_document::Document& doc;
  std::optional<Invocation> kind;  // none for a set-value invocation

  bool activated() const { return kind == Invocation::Activate; }

  // Every performed action ends here: what the state queued is carried out and the window is
  // laid out again.
  bool done() {
    app.apply_queued_operations();
    app.mark_for_relayout();
    return true;
  }

  bool operator()(const ReaderCommandAddress& a) {
    if (!activated() || !reader_shows(a.message)) return false;
    app.state().write([&](MailState& s) { s.apply_message_command(doc, a.message, a.command); });
    return done();
  }

  bool operator()(const SaveAttachmentAddress& a) {
    if (!activated() || !reader_shows(a.message)) return false;
    const bool saveable = app.state().read([&](const MailState& s) {
      const MailMessage* m = s.store().get(a.message);
      if (a.index >= m->attachments.size()) return false;
      const MailAttachment& attachment = m->attachments[a.index];
      return attachment.downloaded && !attachment.content.empty();
    });
    if (!saveable) return false;
    if (auto refused = app.save_attachment(a.message, a.index)) {
      app.state().write([&](MailState& s) { s.status = StatusLine::failure(std::move(*refused)); });
    }
    app.mark_for_relayout();
    return true;
  }

  bool operator()(const AccountAddress& a) {
    const auto collapsed = app.state().read([&](const MailState& s) -> std::optional<bool> {
      const auto& entries = s.accounts().entries;
      if (a.account >= entries.size()) return std::nullopt;
      return entries[a.account].collapsed;
    });
    if (!collapsed || !kind) return false;
    switch (*kind) {
      case Invocation::Activate:
        open(a.account, FolderRole::Inbox);
        return done();
      case Invocation::Expand:
      case Invocation::Collapse:
        // Only a change counts: expanding an expanded account does nothing.
        if (*collapsed != (*kind == Invocation::Expand)) return false;
        app.state().write([&](MailState& s) { s.toggle_account_collapsed(a.account); });
        return done();
      default:
        return false;
    }
  }

  bool operator()(const FolderAddress& a) {
    if (!activated()) return false;
    const bool shown = app.state().read([&](const MailState& s) {
      const auto& entries = s.accounts().entries;
      return a.account < entries.size() && !entries[a.account].collapsed;
    });
    if (!shown) return false;
    open(a.account, a.role);
    return done();
  }

  bool operator()(const BulkAddress& a) {
    if (!activated()) return false;
    if (a.verb == BulkVerb::Toggle) {
      app.state().write([](MailState& s) { s.toggle_bulk_mode(); });
      return done();
    }
    if (!app.state().read([](const MailState& s) { return s.bulk_mode; })) return false;
    switch (a.verb) {
      case BulkVerb::SelectAll:
        app.state().write([](MailState& s) { s.select_all_visible(); });
        return done();
      case BulkVerb::Purge:
        app.state().write([](MailState& s) { ask_to_purge(s); });
        return done();
      case BulkVerb::Archive:
        return bulk(BulkAction::Archive);
      case BulkVerb::Delete:
        return bulk(BulkAction::Trash);
      case BulkVerb::Read:
        return bulk(BulkAction::MarkRead);
      case BulkVerb::Unread:
        return bulk(BulkAction::MarkUnread);
      case BulkVerb::Toggle:
        break;
    }
    return false;
  }

  bool operator()(const MessageAddress& a) {
    if (!activated()) return false;
    const bool listed = app.state().read([&](const MailState& s) {
      return std::ranges::any_of(s.list_rows(),
                                 [&](const MessageRow& row) { return row.id == a.message; });
    });
    if (!listed) return false;
    const bool handled =
        app.state().write([&](MailState& s) { return activate_row(s, doc, a.message); });
    done();
    return handled;
  }

  // The reader's controls act only on the message it shows.
  bool reader_shows(const base::Uuid& id) const {
    return app.state().read(
        [&](const MailState& s) { return s.selected == id && s.store().get(id) != nullptr; });
  }

  void open(std::size_t account, FolderRole role) {
    app.state().write([&](MailState& s) { open_folder(s, account, role); });
  }

  bool bulk(BulkAction action) {
    const std::size_t n = app.state().write(
        [&](MailState& s) { return run_bulk_action(s, doc, action, BulkWording::Done); });
    if (n == 0) return false;
    return done();
  }
};

}  // namespace

std::optional<bool> ShellSurface::act_on_panes(const zelk_ui::SemanticAction& action,
                                               zelk_document::Document& doc) {
  if (!is_pane_address(action.address)) return std::nullopt;
  const auto address = parse_pane_address(action.address);
  if (!address) return false;
  const auto* kind = std::get_if<Invocation>(&action.kind);
  PaneActionRunner runner{app_, doc, kind ? std::optional(*kind) : std::nullopt};
  return std::visit(runner, *address);
}

}  // namespace mail::app
