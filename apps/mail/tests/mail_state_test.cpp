/*
 * Unit tests that pin down how MailState behaves: opening and previewing messages, switching
 * folders, building list rows and conversations, moving the selection, bulk selection, account
 * changes, and the shared cell that guards access to one state. Most tests build a state from
 * fixture messages with state_of, where a message's n is the number that id(n) turns into its id.
 * They then call one method and check fields, the store, the document and the queued AppRequests.
 * Table-driven tests loop over Case arrays under SCOPED_TRACE, so a failure names its case.
 * MailStateViews checks every kept view against one rebuilt from scratch after each kind of
 * change.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "doc/message_flags.hpp"
#include "doc/store_bridge.hpp"
#include "records/clock.hpp"
#include "state/mail_state.hpp"
#include "state_fixture.hpp"

namespace {

using mail::AppRequest;
using mail::FolderRole;
using mail::MailState;
using state_fixture::id;
using state_fixture::row_ids;
using state_fixture::state_of;

// Tells which alternative an AppRequest carries, so tests can check the kind and order of queued
// requests without reading their payloads.
template <class T>
bool holds(const AppRequest& request) {
  return std::holds_alternative<T>(request.value);
}

TEST(MailStateNew, StartsOnTheInboxWithNothingSelectedAndTheStoreOfTheCurrentAccount) {
  // Taken before construction, so the two bounds below bracket whatever minute the constructor
  // reads from the clock.
  const std::int64_t before = mail::unix_minutes();
  MailState state(state_fixture::accounts_for("me@example.test"), nullptr);
  EXPECT_TRUE(state.changed);
  EXPECT_TRUE(state.sidebar_shown);
  EXPECT_FALSE(state.narrow_layout || state.detail_shown || state.bulk_mode ||
               state.search_focused || state.search_focus_requested || state.flags_seeded);
  EXPECT_EQ(state.folder, FolderRole::Inbox);
  EXPECT_FALSE(state.selected || state.previewing || state.status || state.toggle_rect);
  EXPECT_TRUE(state.requests.empty());
  EXPECT_EQ(state.store().size(), 0u);
  EXPECT_EQ(state.store().account().email, "me@example.test");
  EXPECT_GE(state.now_minutes, before);
  EXPECT_LE(state.now_minutes, mail::unix_minutes());

  // With an empty account list the store still has an account, and it equals a default-constructed
  // StoredConfig.
  MailState no_account(mail::AccountList{}, nullptr);
  EXPECT_EQ(no_account.store().account(), mail::StoredConfig{});
}

// open_message must do several things at once: mark the message read in both the store and the
// document, select it, drop any preview, clear the search, and move to the message's own folder.
TEST(MailStateOpen, MarksReadSelectsClearsSearchAndShowsTheReader) {
  MailState state =
      state_of({{.n = 1, .date = 10, .folder = FolderRole::Archive, .starred = true}});
  zelk_document::Document doc;
  state.folder = FolderRole::Starred;
  state.search_query = "x";
  state.previewing = id(9);
  // The starting state is the Starred view, a search of "x" and a preview of an unloaded id. This
  // shows that opening resets all three, even when they point elsewhere.
  ASSERT_TRUE(state.open_message(doc, id(1)));
  EXPECT_TRUE(state.store().get(id(1))->read);
  EXPECT_EQ(mail::doc::message_read(doc, id(1).to_string()), true);
  EXPECT_EQ(state.selected, id(1));
  EXPECT_FALSE(state.previewing);
  EXPECT_EQ(state.search_query, "");
  EXPECT_EQ(state.folder, FolderRole::Archive);  // its own folder, not the Starred view
  // The order counts: the Engine request comes first and ShowDetail second, so changing the order
  // in which open_message queues them fails here.
  ASSERT_EQ(state.requests.size(), 2u);
  EXPECT_TRUE(holds<AppRequest::Engine>(state.requests[0]));
  EXPECT_TRUE(holds<AppRequest::ShowDetail>(state.requests[1]));
}

// An unknown id must leave everything alone. Both methods return false, the search text stays,
// nothing is queued, changed stays false and the document records no pending operation.
TEST(MailStateOpen, AnIdThatIsNotLoadedChangesNothing) {
  MailState state = state_of({{.n = 1}});
  zelk_document::Document doc;
  state.search_query = "keep";
  // changed is cleared first so the last check can show that a failed open does not raise it.
  state.changed = false;
  EXPECT_FALSE(state.open_message(doc, id(2)));
  EXPECT_FALSE(state.preview_message(id(2)));
  EXPECT_EQ(state.search_query, "keep");
  EXPECT_FALSE(state.selected);
  EXPECT_TRUE(state.requests.empty());
  EXPECT_FALSE(state.changed);
  EXPECT_EQ(doc.pending_ops(), 0u);
}

// Unlike opening, previewing leaves the read flag alone and queues no Engine request, only
// ShowDetail. It still selects the message and switches the folder to the message's own, here
// Junk.
TEST(MailStatePreview, LeavesTheMessageUnread) {
  MailState state = state_of({{.n = 1, .folder = FolderRole::Junk}});
  ASSERT_TRUE(state.preview_message(id(1)));
  EXPECT_FALSE(state.store().get(id(1))->read);
  EXPECT_EQ(state.previewing, id(1));
  EXPECT_EQ(state.selected, id(1));
  EXPECT_EQ(state.folder, FolderRole::Junk);
  ASSERT_EQ(state.requests.size(), 1u);
  EXPECT_TRUE(holds<AppRequest::ShowDetail>(state.requests[0]));
}

// Selecting or revealing a folder clears the search and selects the newest message of the first
// conversation. It keeps the preview and the bulk selection as they were. An Engine refresh is
// queued only when the account has an e-mail address.
TEST(MailStateFolders, SelectsTheNewestOfTheFirstConversationAndRefreshesWithAnAccount) {
  struct Case {
    const char* name;
    std::string email;
    FolderRole role;
    bool reveal;
    std::optional<base::Uuid> selected;
    std::vector<std::size_t> request_kinds;  // AppRequest variant indexes
  };
  // These are compared with r.value.index(), so they must match the positions of the Engine and
  // list-showing alternatives in AppRequest's variant; reordering that variant breaks these cases.
  const std::size_t engine = 11;
  const std::size_t show_list = 1;
  const Case cases[] = {
      {"sent with account", "me@example.test", FolderRole::Sent, false, id(3), {engine}},
      {"sent without account e-mail", "", FolderRole::Sent, false, id(3), {}},
      {"empty folder", "me@example.test", FolderRole::Drafts, false, std::nullopt, {engine}},
      {"reveal returns to the list",
       "me@example.test",
       FolderRole::Sent,
       true,
       id(3),
       {engine, show_list}},
      {"reveal without account", "", FolderRole::Sent, true, id(3), {show_list}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Messages 1 and 3 are in Sent with dates 5 and 9, so the expected selection in Sent is 3.
    // Drafts holds nothing, so the selection becomes empty.
    MailState state = state_of({{.n = 1, .date = 5, .folder = FolderRole::Sent},
                                {.n = 2, .date = 1},
                                {.n = 3, .date = 9, .folder = FolderRole::Sent}},
                               c.email);
    state.selected = id(2);
    state.previewing = id(2);
    state.bulk_selection = {id(2)};
    state.search_query = "q";
    state.changed = false;
    // reveal_folder differs from select_folder only in that it also queues the request to show the
    // list, after the refresh when there is one.
    c.reveal ? state.reveal_folder(c.role) : state.select_folder(c.role);
    EXPECT_EQ(state.folder, c.role);
    EXPECT_EQ(state.search_query, "");
    EXPECT_EQ(state.selected, c.selected);
    EXPECT_EQ(state.previewing, id(2));
    EXPECT_EQ(state.bulk_selection, std::vector{id(2)});
    EXPECT_TRUE(state.changed);
    std::vector<std::size_t> kinds;
    for (const AppRequest& r : state.requests) kinds.push_back(r.value.index());
    EXPECT_EQ(kinds, c.request_kinds);
    // Every queued engine command must be a Refresh for the chosen folder and the store's account.
    // In the no-account cases the loop finds no command and checks nothing.
    for (const mail::EngineCommand* command : state_fixture::engine_commands(state)) {
      const auto& refresh = std::get<mail::EngineCommand::Refresh>(command->value);
      EXPECT_EQ(refresh.folder, c.role);
      EXPECT_EQ(refresh.account.email, c.email);
    }
  }
}

// Of ids 1 to 250, multiples of 5 go to Trash unless they are also multiples of 7, which go to
// Archive. That gives 50 minus 7, or 43, in Trash, and leaves 207 searchable rows. The cap cuts
// them to 200.
TEST(MailStateRows, SearchRowsAcrossFoldersButTrashAtMostTwoHundred) {
  MailState state = state_of({});
  for (std::uint8_t n = 1; n <= 250; ++n) {
    state_fixture::Msg m{.n = n, .date = n, .subject = "match " + std::to_string(n)};
    if (n % 5 == 0) m.folder = FolderRole::Trash;
    if (n % 7 == 0) m.folder = FolderRole::Archive;
    state.store().upsert(m.build());
  }
  // The query is upper case while the subjects are lower case, so the search must ignore case.
  state.search_query = "MATCH";
  const auto rows = state.visible_rows();
  ASSERT_EQ(rows.size(), 200u);
  for (const mail::MessageRow& row : rows) {
    EXPECT_EQ(row.count, 1u);
    EXPECT_NE(state.store().get(row.id)->folder, FolderRole::Trash);
  }
  // Id 250 is a multiple of 5 and not of 7, so it is in Trash. The newest searchable row is
  // therefore 249.
  EXPECT_EQ(rows.front().id, id(249));  // newest first
}

TEST(MailStateRows, BlankSearchShowsTheConversations) {
  MailState state = state_of({
      {.n = 1, .date = 1, .message_id = "<a@x>", .subject = "Plan"},
      {.n = 2, .date = 5, .in_reply_to = "<a@x>", .subject = "Re: Plan"},
      {.n = 3, .date = 3, .subject = "Other"},
  });
  // A query of only spaces counts as no search. Message 2 replies to 1, so they form one row, led
  // by the newer message 2 with a count of 2.
  state.search_query = "   ";
  EXPECT_EQ(state.visible_rows(),
            (std::vector<mail::MessageRow>{{.id = id(2), .count = 2}, {.id = id(3), .count = 1}}));
}

TEST(MailStateMoveSelection, StepsAndClampsOverTheRows) {
  struct Case {
    const char* name;
    std::optional<std::uint8_t> selected;
    std::int32_t step;
    std::uint8_t expected;
  };
  // Rows newest first: 4 (the "Status" thread 2-4), 3 ("Status" again, its own thread), 1.
  const Case cases[] = {
      {"up from the first row stays", 4, -1, 4},
      {"down five from the last row stays", 1, 5, 1},
      {"nothing selected, down one gives the second row", std::nullopt, 1, 3},
      {"exact id wins over an earlier row with the same subject", 3, 1, 1},
      {"exact id moves up past a row with the same subject", 3, -1, 4},
      {"an older member moves from its conversation's row", 2, 1, 3},
      {"an id that is not loaded starts at the first row", 99, 1, 3},
  };
  // Rows run 4, 3, 1. Steps clamp at both ends. A selection that sits in no row starts from row 0:
  // no selection, an older member or an unloaded id all behave this way, so one step down lands on
  // 3. Selected 2 is in 4's thread, so it also starts from row 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MailState state = state_of({
        {.n = 1, .date = 1, .subject = "Lunch"},
        {.n = 2, .date = 2, .message_id = "<s@x>", .subject = "Status"},
        {.n = 3, .date = 3, .subject = "Re: Status"},
        {.n = 4, .date = 4, .in_reply_to = "<s@x>", .subject = "Re: Status"},
    });
    ASSERT_EQ(row_ids(state.visible_rows()), (std::vector{id(4), id(3), id(1)}));
    if (c.selected) state.selected = id(*c.selected);
    state.move_selection(c.step);
    EXPECT_EQ(state.selected, id(c.expected));
  }
}

TEST(MailStateMoveSelection, MovesFromTheRowOfTheConversationHoldingAnOlderMember) {
  struct Case {
    const char* name;
    FolderRole folder;
    std::uint8_t selected;
    std::int32_t step;
    std::optional<std::size_t> row;  // of the selection before the step
    std::uint8_t expected;
  };
  // Two conversations of the same subject, told apart by their replies. Inbox rows newest first:
  // 5, 4 (the second week: 3-4), 2 (the first week: 1-2), 6. Starred rows: 4, 2.
  const Case cases[] = {
      {"older member of the lower one, down", FolderRole::Inbox, 1, 1, 2, 6},
      {"older member of the lower one, up", FolderRole::Inbox, 1, -1, 2, 4},
      {"older member of the upper one, down", FolderRole::Inbox, 3, 1, 1, 2},
      {"older member of the upper one, up", FolderRole::Inbox, 3, -1, 1, 5},
      {"a member outside the view goes by the newest row of what the reader shows",
       FolderRole::Starred, 3, 1, 0, 2},
  };
  // Inbox rows are 5, 4, 2, 6. Selecting 1 finds the row of its thread, index 2, so down gives 6
  // and up gives 4. Selecting 3 finds index 1, so down gives 2 and up gives 5.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MailState state = state_of({
        {.n = 6, .date = 0, .subject = "Minutes"},
        {.n = 1, .date = 1, .message_id = "<w1@x>", .subject = "Weekly report"},
        {.n = 2,
         .date = 2,
         .in_reply_to = "<w1@x>",
         .subject = "Re: Weekly report",
         .starred = true},
        {.n = 3, .date = 3, .message_id = "<w2@x>", .subject = "Weekly report"},
        {.n = 4,
         .date = 4,
         .in_reply_to = "<w2@x>",
         .subject = "Re: Weekly report",
         .starred = true},
        {.n = 5, .date = 5, .subject = "Lunch"},
    });
    // In Starred, 3 is not shown. The reader groups by subject there, and the newest shown member
    // of that group is 4 at row 0, so one step down gives 2.
    state.folder = c.folder;
    state.selected = id(c.selected);
    EXPECT_EQ(state.selected_row(), c.row);
    state.move_selection(c.step);
    EXPECT_EQ(state.selected, id(c.expected));
  }
}

// In the Inbox, "Re: Budget" joins "Budget", while "Budget plan" and the Sent copy stay out. The
// three members all dated 7 keep their insertion order, 9, 3, 7.
TEST(MailStateConversation, SameSubjectAndFolderOldestFirstEqualDatesInInsertionOrder) {
  MailState state = state_of({
      {.n = 9, .date = 7, .subject = "Re: Budget"},
      {.n = 3, .date = 7, .subject = "Budget"},
      {.n = 5, .date = 2, .subject = "Fwd: budget"},
      {.n = 7, .date = 7, .subject = "Budget"},
      {.n = 8, .date = 1, .folder = FolderRole::Sent, .subject = "Budget"},
      {.n = 6, .date = 1, .subject = "Budget plan"},
  });
  // With no selection, the conversation is empty.
  EXPECT_TRUE(state.selected_conversation().empty());
  state.selected = id(3);
  std::vector<base::Uuid> ids;
  for (const mail::MailMessage* m : state.selected_conversation()) ids.push_back(m->id);
  // "budget" differs in case from "Budget", so 5 is not a member.
  EXPECT_EQ(ids, (std::vector{id(9), id(3), id(7)}));
  // A member put back at the front of the order (an undone removal) reads first among its equals.
  state.store().remove(id(7));
  (void)state.selected_conversation();
  state.store().reinsert(state_fixture::Msg{.n = 7, .date = 7, .subject = "Budget"}.build(), 0);
  ids.clear();
  for (const mail::MailMessage* m : state.selected_conversation()) ids.push_back(m->id);
  EXPECT_EQ(ids, (std::vector{id(7), id(9), id(3)}));
  // An id that is not loaded gives an empty conversation, like no selection.
  state.selected = id(42);
  EXPECT_TRUE(state.selected_conversation().empty());
}

TEST(MailStateConversation, SameSubjectConversationsTheListKeepsApartAreReadApart) {
  struct Case {
    const char* name;
    FolderRole folder;
    const char* query;
    std::uint8_t selected;
    std::vector<std::uint8_t> shown;
  };
  const Case cases[] = {
      {"the first week's row", FolderRole::Inbox, "", 2, {1, 2}},
      {"the second week's row", FolderRole::Inbox, "", 4, {3, 4}},
      {"an older member of the second week", FolderRole::Inbox, "", 3, {3, 4}},
      {"a message no reply ties to others is read with the others of its subject",
       FolderRole::Inbox,
       "",
       5,
       {5, 6}},
      {"a search groups by subject", FolderRole::Inbox, "report", 2, {1, 2, 3, 4, 5, 6}},
      {"the Starred view groups by subject", FolderRole::Starred, "", 2, {1, 2, 3, 4, 5, 6}},
  };
  // In the Inbox without a search, reply links split the two "Weekly report" threads. Messages
  // with no links (5 and 6) fall back to grouping by subject. A search or the Starred view groups
  // all six by subject alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MailState state = state_of({
        {.n = 1, .date = 1, .message_id = "<w1@x>", .subject = "Weekly report"},
        {.n = 2,
         .date = 2,
         .in_reply_to = "<w1@x>",
         .subject = "Re: Weekly report",
         .starred = true},
        {.n = 3, .date = 3, .message_id = "<w2@x>", .subject = "Weekly report"},
        {.n = 4, .date = 4, .in_reply_to = "<w2@x>", .subject = "Re: Weekly report"},
        {.n = 5, .date = 5, .subject = "Weekly report"},
        {.n = 6, .date = 6, .subject = "Re: Weekly report"},
    });
    state.folder = c.folder;
    state.search_query = c.query;
    state.selected = id(c.selected);
    std::vector<base::Uuid> shown;
    for (const mail::MailMessage* m : state.selected_conversation()) shown.push_back(m->id);
    std::vector<base::Uuid> expected;
    for (const std::uint8_t n : c.shown) expected.push_back(id(n));
    EXPECT_EQ(shown, expected);
  }
}

// What the list and the reader show, read from a state without kept views: a new state over a
// new store holding the same messages in the same order, with the same folder, search text and
// selection.
struct Shown {
  // The fields are compared as a whole through the defaulted operator==, so any difference in
  // rows, threads, the conversation or the next selection fails the test.
  std::vector<mail::MessageRow> rows;
  std::vector<mail::MailThread> threads;
  std::vector<base::Uuid> conversation;
  std::optional<base::Uuid> after_step;  // the selection after one step down
  bool operator==(const Shown&) const = default;
};

// Reads the views without stepping; after_step stays empty here and is filled in by the caller.
Shown shown(const MailState& state) {
  Shown out{state.visible_rows(), state.thread_view(), {}, {}};
  for (const mail::MailMessage* m : state.selected_conversation())
    out.conversation.push_back(m->id);
  return out;
}

// Copies the messages in store order, so ties broken by insertion order come out the same. It then
// rebuilds a state with the same accounts, folder, search text and selection. Nothing is cached in
// it, so its answers are the reference.
Shown shown_afresh(const MailState& state) {
  mail::MailStore store(state.store().account());
  for (const base::Uuid& message : state.store().order()) store.upsert(*state.store().get(message));
  MailState fresh(state.accounts(), std::move(store), nullptr);
  fresh.folder = state.folder;
  fresh.search_query = state.search_query;
  fresh.selected = state.selected;
  // The views are read before the step, because move_selection changes the selection that the
  // conversation depends on.
  Shown out = shown(fresh);
  fresh.move_selection(1);
  out.after_step = fresh.selected;
  return out;
}

// Shows `folder`, makes `change` while it is shown and goes back to the Inbox.
template <class F>
void away_and_back(MailState& state, FolderRole folder, F&& change) {
  // Each shown call builds the views while that folder is on screen. The change then has to update
  // views already kept, not just ones built later.
  state.select_folder(folder);
  (void)shown(state);
  std::forward<F>(change)();
  (void)shown(state);
  state.select_folder(FolderRole::Inbox);
}

// Each case makes one kind of change after the views have been built. The views must then match
// what a fresh state computes from the same messages.
TEST(MailStateViews, KeptViewsFollowEveryChange) {
  struct Case {
    const char* name;
    std::function<void(MailState&, zelk_document::Document&)> change;
  };
  const Case cases[] = {
      {"flag change", [](MailState& s, auto& d) { s.set_read(d, id(2), true); }},
      {"star in the Starred view",
       [](MailState& s, auto& d) {
         // Reading the rows in Starred first means the star toggle has to update a kept Starred
         // list.
         s.folder = FolderRole::Starred;
         (void)s.visible_rows();
         s.toggle_star(d, id(3));
       }},
      {"move out of the folder",
       [](MailState& s, auto& d) { s.move_message(d, id(4), FolderRole::Archive); }},
      {"move into the reader's folder",
       [](MailState& s, auto& d) {
         // Message 5 is in Sent, so moving 2 into Sent adds a member to the conversation already
         // shown in the reader.
         s.selected = id(5);
         (void)s.selected_conversation();
         s.move_message(d, id(2), FolderRole::Sent);
       }},
      {"put back at its place with the date of another member",
       [](MailState& s, auto&) {
         s.store().remove(id(4));
         (void)s.selected_conversation();
         // Reinserted at the front with date 1, the same as message 1, message 4 must now sort
         // before 1 among equal dates, and its date has moved.
         s.store().reinsert(state_fixture::Msg{.n = 4, .date = 1, .subject = "Plan"}.build(), 0);
       }},
      {"subject changed by a sync",
       [](MailState& s, auto&) {
         // The same id arrives with a new subject, so grouping by subject must drop it from the
         // Plan conversation.
         s.store().upsert(
             state_fixture::Msg{.n = 1, .date = 1, .message_id = "<p@x>", .subject = "Renamed"}
                 .build());
       }},
      {"reply link learned by a sync",
       [](MailState& s, auto&) {
         // A reply link to message 1 now ties Lunch to the Plan thread even though the subjects
         // differ.
         s.store().upsert(
             state_fixture::Msg{.n = 3, .date = 3, .in_reply_to = "<p@x>", .subject = "Lunch"}
                 .build());
       }},
      {"folder change", [](MailState& s, auto&) { s.select_folder(FolderRole::Sent); }},
      // The Inbox's conversations are kept while another folder is shown: going back finds them
      // with what changed meanwhile.
      {"back to the Inbox", [](MailState& s, auto&) { away_and_back(s, FolderRole::Sent, [] {}); }},
      {"back to the Inbox after a reply arrived there",
       [](MailState& s, auto&) {
         away_and_back(s, FolderRole::Sent, [&] {
           s.store().upsert(
               state_fixture::Msg{.n = 6, .date = 9, .in_reply_to = "<p@x>", .subject = "Re: Plan"}
                   .build());
         });
       }},
      {"back to the Inbox after a member was moved into the folder shown",
       [](MailState& s, auto& d) {
         away_and_back(s, FolderRole::Sent, [&] { s.move_message(d, id(2), FolderRole::Sent); });
       }},
      {"back to the Inbox through a third folder",
       [](MailState& s, auto& d) {
         s.select_folder(FolderRole::Sent);
         (void)shown(s);
         away_and_back(s, FolderRole::Archive,
                       [&] { s.move_message(d, id(3), FolderRole::Archive); });
       }},
      {"back to a folder shown before another, after a member was moved into it",
       [](MailState& s, auto& d) {
         s.select_folder(FolderRole::Sent);
         (void)shown(s);
         away_and_back(s, FolderRole::Archive, [] {});
         s.move_message(d, id(2), FolderRole::Sent);
         s.select_folder(FolderRole::Sent);
       }},
      // Every folder's conversations follow the store from the start, shown or not.
      {"first showing of a folder that changed while another was shown",
       [](MailState& s, auto& d) {
         s.move_message(d, id(1), FolderRole::Archive);
         s.store().upsert(state_fixture::Msg{.n = 6,
                                             .date = 9,
                                             .folder = FolderRole::Archive,
                                             .in_reply_to = "<p@x>",
                                             .subject = "Re: Plan"}
                              .build());
         s.select_folder(FolderRole::Archive);
       }},
      {"search text", [](MailState& s, auto&) { s.search_query = "plan"; }},
      {"sync merge",
       [](MailState& s, auto&) {
         s.store().upsert(
             state_fixture::Msg{.n = 6, .date = 9, .in_reply_to = "<p@x>", .subject = "Re: Plan"}
                 .build());
         s.store().upsert(state_fixture::Msg{.n = 1, .date = 1, .subject = "Renamed"}.build());
       }},
      {"document overlay",
       [](MailState& s, auto& d) {
         // The folder change is written only to the document. apply_local_flags then carries it
         // into the store, which the views must notice.
         mail::doc::set_message_folder(d, id(1).to_string(), FolderRole::Sent);
         mail::doc::apply_local_flags(d, s.store());
       }},
      {"account change",
       [](MailState& s, auto&) {
         // Adding an account and making it active swaps in an empty store, so every view must
         // empty too.
         s.change_accounts([](mail::AccountList& accounts) {
           accounts.entries.push_back(
               mail::AccountEntry::make(state_fixture::account("other@example.test")));
           accounts.active_index = 1;
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MailState state = state_of({
        {.n = 1, .date = 1, .message_id = "<p@x>", .subject = "Plan"},
        {.n = 2, .date = 3, .in_reply_to = "<p@x>", .subject = "Re: Plan"},
        {.n = 3, .date = 3, .subject = "Lunch"},
        {.n = 4, .date = 5, .subject = "Plan"},
        {.n = 5, .date = 2, .folder = FolderRole::Sent, .subject = "Plan", .starred = true},
    });
    zelk_document::Document doc;
    // The document starts with each message's flags, so document-driven changes act on messages it
    // already knows.
    for (const base::Uuid& message : state.store().order()) {
      mail::doc::seed_message_flags(doc, *state.store().get(message));
    }
    // The views and the selected row are built before the change, and stepping down then up
    // returns the selection to 1. What is compared later is therefore how the kept state follows a
    // change, not a first build.
    state.selected = id(1);
    (void)shown(state);
    state.move_selection(1);
    state.move_selection(-1);

    c.change(state, doc);
    // expected is taken before the step on the next lines, since shown_afresh copies the current
    // selection.
    const Shown expected = shown_afresh(state);
    Shown got = shown(state);
    state.move_selection(1);
    got.after_step = state.selected;
    EXPECT_EQ(got, expected);
  }
}

// select_all_visible replaces the old bulk selection rather than adding to it; the Sent message 5
// is dropped. It then takes each Inbox row's newest member in row order.
TEST(MailStateBulk, SelectAllTakesTheNewestOfEachConversation) {
  MailState state = state_of({
      {.n = 1, .date = 1, .message_id = "<a@x>", .subject = "A"},
      {.n = 2, .date = 2, .in_reply_to = "<a@x>", .subject = "Re: A"},
      {.n = 3, .date = 3, .subject = "B"},
      {.n = 4, .date = 4, .subject = "C"},
      {.n = 5, .date = 5, .folder = FolderRole::Sent, .subject = "D"},
  });
  state.bulk_selection = {id(5)};
  state.select_all_visible();
  EXPECT_TRUE(state.bulk_mode);
  EXPECT_EQ(state.bulk_selection, (std::vector{id(4), id(3), id(2)}));
}

TEST(MailStateBulk, ToggleTwiceUnselectsButStaysInBulkMode) {
  MailState state = state_of({{.n = 1}, {.n = 2}});
  // Toggling an unloaded id returns false and does not enter bulk mode.
  EXPECT_FALSE(state.toggle_bulk_selection(id(7)));
  EXPECT_FALSE(state.bulk_mode);
  EXPECT_TRUE(state.toggle_bulk_selection(id(2)));
  EXPECT_TRUE(state.toggle_bulk_selection(id(1)));
  EXPECT_EQ(state.bulk_selection, (std::vector{id(2), id(1)}));
  // A second toggle removes the id, but bulk mode stays on while anything remains selected.
  EXPECT_TRUE(state.toggle_bulk_selection(id(2)));
  EXPECT_EQ(state.bulk_selection, std::vector{id(1)});
  EXPECT_TRUE(state.bulk_mode);
  // Pushed directly, id 7 never passes the toggle check. bulk_selected_ids must filter out ids the
  // store no longer holds.
  state.bulk_selection.push_back(id(7));  // removed since it was chosen
  EXPECT_EQ(state.bulk_selected_ids(), std::vector{id(1)});
}

TEST(MailStateAccounts, CollapseTogglesInRangeAndAlwaysMarksChanged) {
  MailState state = state_of({});
  state.changed = false;
  // An index past the end changes no entry but still sets changed.
  state.toggle_account_collapsed(5);
  EXPECT_TRUE(state.changed);
  EXPECT_FALSE(state.accounts().entries[0].collapsed);
  state.toggle_account_collapsed(0);
  EXPECT_TRUE(state.accounts().entries[0].collapsed);
}

TEST(MailStateAccounts, ChangingTheCurrentAccountStartsAnEmptyStoreForIt) {
  struct Case {
    const char* name;
    std::function<void(MailState&)> change;
    bool switched;
    std::string store_email;
  };
  // A switch empties the store, gives it a new revision and clears the selection, preview and bulk
  // selection. Choosing the index already active returns true without switching, and an index past
  // the end returns false.
  const Case cases[] = {
      {"another index", [](MailState& s) { EXPECT_TRUE(s.set_active_account(1)); }, true,
       "other@example.test"},
      {"the same index", [](MailState& s) { EXPECT_TRUE(s.set_active_account(0)); }, false,
       "me@example.test"},
      {"an index past the end", [](MailState& s) { EXPECT_FALSE(s.set_active_account(2)); }, false,
       "me@example.test"},
      {"collapsing keeps the account",
       [](MailState& s) {
         s.change_accounts([](mail::AccountList& a) { a.entries[0].collapsed = true; });
       },
       false, "me@example.test"},
      {"adding an account makes it current",
       [](MailState& s) {
         s.change_accounts([](mail::AccountList& a) {
           a.upsert(mail::AccountEntry::make(state_fixture::account("new@example.test")));
         });
       },
       true, "new@example.test"},
      {"removing the current account",
       [](MailState& s) {
         s.change_accounts([](mail::AccountList& a) { a.remove("me@example.test"); });
       },
       true, "other@example.test"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MailState state = state_of({{.n = 1}, {.n = 2}});
    state.change_accounts([](mail::AccountList& a) {
      a.entries.push_back(mail::AccountEntry::make(state_fixture::account("other@example.test")));
    });
    state.selected = id(1);
    state.previewing = id(1);
    state.bulk_selection = {id(2)};
    state.changed = false;
    // The revision is saved so switched cases can show the store was replaced, not just emptied in
    // place.
    const std::uint64_t revision = state.store().revision();
    c.change(state);
    EXPECT_EQ(state.store().account().email, c.store_email);
    EXPECT_EQ(state.current_account().email, c.store_email);
    if (c.switched) {
      EXPECT_EQ(state.store().size(), 0u);
      EXPECT_NE(state.store().revision(), revision);
      EXPECT_FALSE(state.selected || state.previewing);
      EXPECT_TRUE(state.bulk_selection.empty());
    } else {
      EXPECT_EQ(state.store().size(), 2u);
      EXPECT_EQ(state.selected, id(1));
      EXPECT_EQ(state.bulk_selection, std::vector{id(2)});
    }
  }
}

TEST(MailStateCell, SharesOneValueAndAllowsOverlappingReads) {
  // Copying the shared cell adds an owner, and both handles reach the same state. A write through
  // one is seen through the other. Two read borrows may overlap and point at the same object.
  mail::SharedMailState cell = state_of({{.n = 1}}).into_shared();
  const mail::SharedMailState pane = cell;
  EXPECT_EQ(cell.owners(), 2);
  pane.write([](MailState& s) { s.status = "hello"; });
  const auto first = cell.borrow();
  const auto second = pane.borrow();
  EXPECT_EQ(first->status, "hello");
  EXPECT_EQ(&*first, &*second);
}

TEST(MailStateCellDeathTest, AConflictingBorrowStopsTheProgram) {
  // The threadsafe style runs each death statement in a fresh process, so the aborts do not tear
  // down this test's process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const mail::SharedMailState cell = state_of({}).into_shared();
  // A write while a read borrow is held must stop the program with a message containing
  // "borrowed".
  EXPECT_DEATH(
      {
        const auto reading = cell.borrow();
        cell.write([](MailState& s) { s.changed = true; });
      },
      "borrowed");
  // A read while a mutable borrow is held must stop with a message containing "being changed".
  EXPECT_DEATH(
      {
        const auto writing = cell.borrow_mut();
        const auto reading = cell.borrow();
      },
      "being changed");
  // Released borrows leave the cell free again.
  { const auto reading = cell.borrow(); }
  // This runs after the read borrow's scope has closed, so the write must succeed and its value be
  // readable afterwards.
  cell.write([](MailState& s) { s.changed = false; });
  EXPECT_FALSE(cell.borrow()->changed);
}

}  // namespace
