#pragma once
// The one shared state of a mail window: the loaded messages of the current account, the
// accounts, what is selected and shown, the search text, the bulk selection, the status line and
// the queue of work for the application. The application and the three panes share it through a
// StateCell and change it on the UI thread only; every mutator that writes the local document
// takes the document the toolkit lends for the current widget call.
//
// Every change to a message follows one order: mark the message present in the document, change
// the store, dispatch one MailAction, then (with an account e-mail) queue the engine commands
// that make the server follow.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "accounts/account_list.hpp"
#include "actions/action_host.hpp"
#include "base/uuid.hpp"
#include "doc/seed_backlog.hpp"
#include "document/document.hpp"
#include "formats/draft.hpp"
#include "formats/mail_action.hpp"
#include "records/folder_role.hpp"
#include "records/message.hpp"
#include "state/app_request.hpp"
#include "state/conversation_index.hpp"
#include "state/folder_conversations.hpp"
#include "state/folder_loads.hpp"
#include "state/image_store_handle.hpp"
#include "state/message_command.hpp"
#include "state/message_row.hpp"
#include "state/state_cell.hpp"
#include "state/status_line.hpp"
#include "state/store.hpp"
#include "ui/geometry.hpp"

namespace mail {

class MailState;
using SharedMailState = StateCell<MailState>;

inline constexpr std::size_t kSearchScanLimit = 4'096;
inline constexpr std::size_t kSearchResultLimit = 200;

class MailState {
 public:
  // A fresh state for `accounts`: Inbox, nothing selected, an empty store made for the current
  // account, the clock at the current minute.
  MailState(AccountList accounts, ImageStoreHandle image_store);
  // The same over a store already loaded for the current account.
  MailState(AccountList accounts, MailStore store, ImageStoreHandle image_store);

  SharedMailState into_shared() && { return SharedMailState(std::move(*this)); }

  // Where the shell draws its drawer toggle; written by the window layout.
  std::optional<zelk_ui::Rect> toggle_rect;
  ImageStoreHandle images;
  std::vector<base::Uuid> bulk_selection;  // in the order chosen
  std::string search_query;
  std::vector<AppRequest> requests;
  std::optional<StatusLine> status;
  FolderLoads folder_loads;  // of the current account, in this run
  zelk_actions::ActionHost action_host;
  std::int64_t now_minutes = 0;
  zelk_ui::Point pointer;  // window units
  std::optional<base::Uuid> selected;
  bool bulk_mode = false;
  std::optional<base::Uuid> previewing;  // shown without touching its read state
  // The three layout flags mirror the window shell; only the window layout writes them.
  bool narrow_layout = false;
  bool detail_shown = false;
  bool sidebar_shown = true;
  bool search_focused = false;
  bool search_focus_requested = false;  // one-shot, taken by the list pane
  bool flags_seeded = false;
  // The messages loaded before the first frame that are not seeded into the document yet.
  doc::SeedBacklog seed_backlog;
  bool changed = true;
  FolderRole folder = FolderRole::Inbox;

  // The loaded messages, always of the current account. Replaced only when the current account
  // changes.
  const MailStore& store() const { return store_; }
  MailStore& store() { return store_; }

  const AccountList& accounts() const { return accounts_; }
  // The current account's settings with its password, or a new account's defaults.
  StoredConfig current_account() const { return current_account_config(accounts_); }

  // The only way to change the account list: runs `edit` on it and, when that changed which
  // account is current, switches to an empty store for the new account and clears the
  // selection, the preview and the bulk selection.
  template <class F>
  void change_accounts(F&& edit) {
    const std::optional<std::string> before = active_account_id();
    std::forward<F>(edit)(accounts_);
    after_accounts_changed(before);
  }
  // Makes the entry at `index` current; false (nothing changes) when there is none.
  bool set_active_account(std::size_t index);

  void push_request(AppRequest request);

  // Views. The conversations and the rows are kept until the store, the folder or the search
  // text changes; the borrowed forms stay valid until then.
  std::vector<MailThread> thread_view() const;
  std::vector<MessageRow> visible_rows() const;
  const std::vector<MailThread>& folder_conversations() const;
  const std::vector<MessageRow>& list_rows() const;
  // What the reader shows for the selection: the loaded messages with its thread subject and
  // folder, oldest first; equal dates keep insertion order. In the list of its own folder, those
  // of the selection's row when replies tie it to others; else those that stand alone too.
  std::vector<const MailMessage*> selected_conversation() const;

  // Selection, preview and folders. The bool results say whether the message was loaded.
  bool open_message(zelk_document::Document& document, const base::Uuid& id);
  bool preview_message(const base::Uuid& id);
  void select_folder(FolderRole role);
  // select_folder for requests from outside the window, which then return to the list.
  void reveal_folder(FolderRole role);
  void select_first_thread();
  void move_selection(std::int32_t step);
  // The list row the selection belongs to: its own row, else the row of the conversation that
  // holds it (an older member, opened from a search or passed by a newer reply); none when no
  // row holds it.
  std::optional<std::size_t> selected_row() const;

  // Bulk selection and accounts.
  // Enters bulk mode (the search field gives up its focus) or leaves it (the selection empties).
  void toggle_bulk_mode();
  // Escape, the toolbar's toggle and its address all leave bulk mode this one way.
  void leave_bulk_mode();
  bool toggle_bulk_selection(const base::Uuid& id);
  void select_all_visible();
  std::vector<base::Uuid> bulk_selected_ids() const;
  void toggle_account_collapsed(std::size_t index);

  // Message commands.
  void dispatch_mail_action(zelk_document::Document& document, const MailAction& action);
  void mark_present(zelk_document::Document& document, const base::Uuid& id);
  void set_read(zelk_document::Document& document, const base::Uuid& id, bool read);
  void toggle_star(zelk_document::Document& document, const base::Uuid& id);
  void move_message(zelk_document::Document& document, const base::Uuid& id, FolderRole role);
  void apply_message_command(zelk_document::Document& document, const base::Uuid& id,
                             MessageCommand command);
  std::vector<MessageCommand> context_menu_entries(const base::Uuid& id) const;
  // The number of messages acted on.
  std::size_t apply_bulk_action(zelk_document::Document& document, BulkAction action);
  void after_message_removed(bool was_selected);
  void save_draft(zelk_document::Document& document, const DraftData& draft);

  // Engine queueing; nothing without an account e-mail.
  void queue_flag_sync(const base::Uuid& id);
  // `before` is the message as it was before the move: its folder is the source.
  void queue_move_sync(MailMessage before, FolderRole target);
  void queue_purge_sync(MailMessage before);

 private:
  std::optional<std::string> active_account_id() const;
  void after_accounts_changed(const std::optional<std::string>& before);
  // Removes the messages, dispatches one Purge for them and keeps removed only those the
  // document marked purged; the rest go back to their places. Gives the removed copies.
  std::vector<MailMessage> purge_messages(zelk_document::Document& document,
                                          const std::vector<base::Uuid>& ids);

  struct SearchRows {
    std::uint64_t revision = 0;  // of the store
    std::string query;
    std::vector<MessageRow> rows;
  };
  bool searching() const;
  // The kept conversations of the folder shown, caught up with the store.
  const FolderConversations& shown_conversations() const;
  const std::vector<MessageRow>& search_rows() const;
  std::optional<std::size_t> row_holding(const base::Uuid& id) const;

  MailStore store_;
  AccountList accounts_;
  // Views derived from the store, renewed when what they were made from changes.
  // The conversations of every folder's view, by role. All of them follow each change as it comes,
  // at the cost of the change, so that showing a folder never groups a large one whole.
  mutable std::vector<FolderConversations> conversations_of_;
  mutable std::optional<SearchRows> search_rows_;
  mutable ConversationIndex conversations_;
};

}  // namespace mail
