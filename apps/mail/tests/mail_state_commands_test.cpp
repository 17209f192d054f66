/*
 * Drives MailState through single-message commands, bulk actions and draft saving against a fresh
 * zelk_document::Document. Each test checks three outcomes together: what the document holds, what
 * the message store holds, and which requests were queued. For a single command the expected order
 * is presence mark, store change, document action, then engine command; with no account e-mail no
 * engine command is queued at all. Bulk actions work through the selection in order and skip
 * messages the action does not fit. Purging stops at the action bound, while the other kinds apply
 * to the whole selection.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/draft_store.hpp"
#include "doc/message_flags.hpp"
#include "doc/store_bridge.hpp"
#include "mail_actions/draft_bounds.hpp"
#include "state/mail_state.hpp"
#include "state_fixture.hpp"

namespace {

using mail::AppRequest;
using mail::BulkAction;
using mail::CommandKind;
using mail::FolderRole;
using mail::MailState;
using mail::MessageCommand;
using state_fixture::command_message;
using state_fixture::document_shows;
using state_fixture::DocValue;
using state_fixture::engine_commands;
using state_fixture::engine_kinds;
using state_fixture::file_as_absent;
using state_fixture::id;

// What a command on message 1 must leave behind.
struct Expect {
  DocValue written;  // what the MailAction left in the document
  // The folder the document write is checked against; for flag writes it is the starting folder.
  FolderRole target;
  CommandKind kind;
  // The message the engine command carries: the state after a flag change, before a move.
  bool read;
  bool starred;
  FolderRole folder;
  // False only when the command purges the message, which removes it from the store.
  bool still_loaded;
};

TEST(MailStateCommands, MarkPresentThenStoreThenActionThenEngineCommand) {
  struct Case {
    const char* name;
    FolderRole start;
    MessageCommand command;
    Expect expect;
  };
  // The "delete in trash" row expects a Purge instead of a Move, and the message leaves the store.
  // In every move row the engine message still carries the starting folder.
  const Case cases[] = {
      {"toggle read",
       FolderRole::Inbox,
       MessageCommand::ToggleRead,
       {DocValue::Read, FolderRole::Inbox, CommandKind::SetFlags, true, false, FolderRole::Inbox,
        true}},
      {"toggle star",
       FolderRole::Inbox,
       MessageCommand::ToggleStar,
       {DocValue::Starred, FolderRole::Inbox, CommandKind::SetFlags, false, true, FolderRole::Inbox,
        true}},
      {"archive",
       FolderRole::Inbox,
       MessageCommand::Archive,
       {DocValue::Folder, FolderRole::Archive, CommandKind::Move, false, false, FolderRole::Inbox,
        true}},
      {"move to inbox",
       FolderRole::Junk,
       MessageCommand::MoveToInbox,
       {DocValue::Folder, FolderRole::Inbox, CommandKind::Move, false, false, FolderRole::Junk,
        true}},
      {"mark junk",
       FolderRole::Inbox,
       MessageCommand::MarkJunk,
       {DocValue::Folder, FolderRole::Junk, CommandKind::Move, false, false, FolderRole::Inbox,
        true}},
      {"delete outside trash",
       FolderRole::Sent,
       MessageCommand::Delete,
       {DocValue::Folder, FolderRole::Trash, CommandKind::Move, false, false, FolderRole::Sent,
        true}},
      {"delete in trash",
       FolderRole::Trash,
       MessageCommand::Delete,
       {DocValue::Purged, FolderRole::Trash, CommandKind::Purge, false, false, FolderRole::Trash,
        false}},
  };
  // Each case runs twice. With an empty account e-mail the document and the store still change,
  // but no engine command is queued.
  for (const bool with_email : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (with_email ? "" : ", no account e-mail"));
      MailState state =
          state_fixture::state_of({{.n = 1, .date = 5, .folder = c.start}, {.n = 2, .date = 1}},
                                  with_email ? "me@example.test" : "");
      zelk_document::Document doc;
      // The message starts in its folder but not marked present in the document, so the write is
      // only visible if the command marks presence first.
      file_as_absent(doc, id(1), c.start);

      state.apply_message_command(doc, id(1), c.command);

      // Had the action run before the presence mark, it would have left nothing.
      EXPECT_TRUE(document_shows(doc, id(1), c.expect.written, c.expect.target));
      EXPECT_EQ(state.store().get(id(1)) != nullptr, c.expect.still_loaded);

      const auto commands = engine_commands(state);
      if (!with_email) {
        EXPECT_TRUE(commands.empty());
        continue;
      }
      ASSERT_EQ(commands.size(), 1u);
      EXPECT_EQ(commands[0]->kind(), c.expect.kind);
      const auto message = command_message(*commands[0]);
      ASSERT_TRUE(message);
      EXPECT_EQ(message->id, id(1));
      EXPECT_EQ(message->read, c.expect.read);
      EXPECT_EQ(message->starred, c.expect.starred);
      EXPECT_EQ(message->folder, c.expect.folder);
      // The engine request comes after everything else the command queued but the final
      // ShowList, which only removal paths push.
      EXPECT_TRUE(std::holds_alternative<AppRequest::Engine>(state.requests.front().value));
    }
  }
}

TEST(MailStateCommands, MoveTargetsAndNewFolderInTheDocument) {
  struct Case {
    MessageCommand command;
    FolderRole start;
    FolderRole target;
  };
  const Case cases[] = {
      {MessageCommand::Archive, FolderRole::Inbox, FolderRole::Archive},
      {MessageCommand::MoveToInbox, FolderRole::Archive, FolderRole::Inbox},
      {MessageCommand::MarkJunk, FolderRole::Junk, FolderRole::Junk},
      {MessageCommand::Delete, FolderRole::Inbox, FolderRole::Trash},
  };
  // MarkJunk on a message already in Junk still sends a Move, with Junk as the target.
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.command));
    MailState state = state_fixture::state_of({{.n = 1, .folder = c.start}});
    zelk_document::Document doc;
    state.apply_message_command(doc, id(1), c.command);
    EXPECT_EQ(state.store().get(id(1))->folder, c.target);
    // The store and the document must agree on the new folder.
    EXPECT_EQ(mail::doc::message_folder(doc, id(1).to_string()), c.target);
    const auto commands = engine_commands(state);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(std::get<mail::EngineCommand::Move>(commands[0]->value).target, c.target);
  }
}

TEST(MailStateCommands, ReplyForwardAndUnloadedIds) {
  MailState state = state_fixture::state_of({{.n = 1}});
  zelk_document::Document doc;
  state.apply_message_command(doc, id(1), MessageCommand::Reply);
  state.apply_message_command(doc, id(1), MessageCommand::ReplyAll);
  state.apply_message_command(doc, id(1), MessageCommand::Forward);
  // Reply, ReplyAll and Forward only queue app requests, in call order, and no engine command.
  ASSERT_EQ(state.requests.size(), 3u);
  EXPECT_EQ(std::get<AppRequest::Reply>(state.requests[0].value).id, id(1));
  EXPECT_EQ(std::get<AppRequest::ReplyAll>(state.requests[1].value).id, id(1));
  EXPECT_EQ(std::get<AppRequest::Forward>(state.requests[2].value).id, id(1));
  state.requests.clear();
  // Commands on an id that is not in the store (9) change nothing: no engine command, no pending
  // document operation and no history entry.
  for (MessageCommand command : {MessageCommand::ToggleRead, MessageCommand::ToggleStar,
                                 MessageCommand::Archive, MessageCommand::Delete}) {
    state.apply_message_command(doc, id(9), command);
  }
  EXPECT_TRUE(engine_kinds(state).empty());
  EXPECT_EQ(doc.pending_ops(), 0u);
  EXPECT_TRUE(doc.history().empty());
}

TEST(MailStateCommands, SetReadSendsEvenWhenTheValueDidNotChange) {
  MailState state = state_fixture::state_of({{.n = 1, .read = true}});
  zelk_document::Document doc;
  // The message is already read, yet setting read to true still queues a SetFlags and writes the
  // flag to the document.
  state.set_read(doc, id(1), true);
  EXPECT_EQ(engine_kinds(state), std::vector{CommandKind::SetFlags});
  EXPECT_EQ(mail::doc::message_read(doc, id(1).to_string()), true);
}

TEST(MailStateCommands, MoveWithoutAccountEmailStillMarksTheStateChanged) {
  MailState state = state_fixture::state_of({{.n = 1}}, "");
  zelk_document::Document doc;
  // changed is cleared first, so the check below proves that move_message set it, even though no
  // request is queued without an account e-mail.
  state.changed = false;
  state.move_message(doc, id(1), FolderRole::Archive);
  EXPECT_TRUE(state.changed);
  EXPECT_TRUE(state.requests.empty());
  EXPECT_EQ(mail::doc::message_folder(doc, id(1).to_string()), FolderRole::Archive);
}

TEST(MailStateCommands, ArchivingTheShownMessageInTheNarrowLayoutReturnsToTheList) {
  struct Case {
    const char* name;
    bool narrow;
    bool detail;
    std::uint8_t acted_on;
    bool show_list;
  };
  // The last request becomes ShowList only when the acted-on message is the selected one, the
  // layout is narrow and the reader is shown.
  const Case cases[] = {
      {"selected, narrow, reader shown", true, true, 2, true},
      {"wide layout", false, true, 2, false},
      {"reader hidden", true, false, 2, false},
      {"another message", true, true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Dates 1, 9 and 5 make message 2 the newest. Archiving it moves the selection to message 3,
    // the newest left, while archiving message 1 leaves message 2 selected.
    MailState state =
        state_fixture::state_of({{.n = 1, .date = 1}, {.n = 2, .date = 9}, {.n = 3, .date = 5}});
    zelk_document::Document doc;
    state.selected = id(2);
    state.narrow_layout = c.narrow;
    state.detail_shown = c.detail;
    state.apply_message_command(doc, id(c.acted_on), MessageCommand::Archive);
    // The selection always moves to the newest of the first conversation.
    EXPECT_EQ(state.selected, c.acted_on == 2 ? id(3) : id(2));
    EXPECT_EQ(std::holds_alternative<AppRequest::ShowList>(state.requests.back().value),
              c.show_list);
  }
}

TEST(MailStateCommands, DeleteInTrashThatTheDocumentRefusesKeepsTheMessage) {
  // The store says Trash, the document still files the message in the Inbox: the purge is
  // refused, so the server must not be told to delete it either.
  MailState state = state_fixture::state_of({{.n = 1, .date = 1, .folder = FolderRole::Trash},
                                             {.n = 2, .date = 2, .folder = FolderRole::Trash},
                                             {.n = 3, .date = 3, .folder = FolderRole::Trash}});
  zelk_document::Document doc;
  // This makes the document disagree with the store, which files all three messages in Trash.
  mail::doc::set_message_folder(doc, id(2).to_string(), FolderRole::Inbox);
  state.folder = FolderRole::Trash;
  state.selected = id(1);
  const auto order = state.store().order();
  state.apply_message_command(doc, id(2), MessageCommand::Delete);
  // The store keeps its order, the message and the selection, and no Purge reaches the engine.
  EXPECT_EQ(state.store().order(), order);
  ASSERT_NE(state.store().get(id(2)), nullptr);
  EXPECT_TRUE(engine_commands(state).empty());
  EXPECT_TRUE(mail::doc::is_message_present(doc, id(2).to_string()));
  EXPECT_EQ(state.selected, id(1));
}

TEST(MailStateCommands, ContextMenuHasMoveToInboxOnlyOutsideTheInbox) {
  MailState state = state_fixture::state_of(
      {{.n = 1}, {.n = 2, .folder = FolderRole::Archive}, {.n = 3, .folder = FolderRole::Junk}});
  const std::vector<MessageCommand> inbox = {MessageCommand::Reply,      MessageCommand::ReplyAll,
                                             MessageCommand::Forward,    MessageCommand::ToggleRead,
                                             MessageCommand::ToggleStar, MessageCommand::Archive,
                                             MessageCommand::Delete,     MessageCommand::MarkJunk};
  std::vector<MessageCommand> other = inbox;
  // MoveToInbox goes just before MarkJunk, the last entry.
  other.insert(other.end() - 1, MessageCommand::MoveToInbox);
  EXPECT_EQ(state.context_menu_entries(id(1)), inbox);
  EXPECT_EQ(state.context_menu_entries(id(2)), other);
  EXPECT_EQ(state.context_menu_entries(id(3)), other);
  // An id that is not in the store gets the Inbox menu.
  EXPECT_EQ(state.context_menu_entries(id(9)), inbox);
}

TEST(MailStateBulk, ActionsOverTheSelection) {
  struct Case {
    const char* name;
    std::vector<FolderRole> folders;  // messages 1, 2, 3 in these folders, all selected
    BulkAction action;
    bool document_knows_trash;  // the document files Trash messages in Trash
    std::size_t count;
    std::vector<CommandKind> commands;
    // The number of messages left in the store; only a full purge drops them.
    std::size_t loaded_after;
    bool selection_kept;
  };
  using enum FolderRole;
  const Case cases[] = {
      {"mark read keeps the selection",
       {Inbox, Inbox, Sent},
       BulkAction::MarkRead,
       true,
       3,
       {CommandKind::SetFlags, CommandKind::SetFlags, CommandKind::SetFlags},
       3,
       true},
      {"archive empties the selection",
       {Inbox, Inbox, Sent},
       BulkAction::Archive,
       true,
       3,
       {CommandKind::Move, CommandKind::Move, CommandKind::Move},
       3,
       false},
      {"trash skips what is in Trash",
       {Inbox, Trash, Sent},
       BulkAction::Trash,
       true,
       2,
       {CommandKind::Move, CommandKind::Move},
       3,
       false},
      {"purge with one outside Trash does nothing",
       {Trash, Inbox, Trash},
       BulkAction::Purge,
       true,
       0,
       {},
       3,
       true},
      {"purge in Trash",
       {Trash, Trash, Trash},
       BulkAction::Purge,
       true,
       3,
       {CommandKind::Purge, CommandKind::Purge, CommandKind::Purge},
       0,
       false},
      {"purge the document refuses",
       {Trash, Trash, Trash},
       BulkAction::Purge,
       false,
       0,
       {},
       3,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MailState state = state_fixture::state_of({{.n = 1, .date = 1, .folder = c.folders[0]},
                                               {.n = 2, .date = 2, .folder = c.folders[1]},
                                               {.n = 3, .date = 3, .folder = c.folders[2]}});
    zelk_document::Document doc;
    for (std::uint8_t n = 1; n <= 3; ++n) {
      // When the document does not know Trash, message 2 is filed in the Inbox there while the
      // store says Trash, so the document refuses to purge it.
      const FolderRole in_doc = c.folders[n - 1] == Trash && !c.document_knows_trash
                                    ? (n == 2 ? Inbox : Trash)
                                    : c.folders[n - 1];
      mail::doc::set_message_folder(doc, id(n).to_string(), in_doc);
    }
    const auto order = state.store().order();
    state.bulk_mode = true;
    // The selection order 3, 1, 2 differs from the store order, so an action that reordered the
    // store would fail the order check below.
    state.bulk_selection = {id(3), id(1), id(2)};
    // Both purge rows with one message outside Trash or refused expect 0 and no commands, not a
    // partial purge of the others.
    EXPECT_EQ(state.apply_bulk_action(doc, c.action), c.count);
    EXPECT_EQ(engine_kinds(state), c.commands);
    EXPECT_EQ(state.store().size(), c.loaded_after);
    if (c.loaded_after == 3) {
      EXPECT_EQ(state.store().order(), order);
    }
    EXPECT_TRUE(state.bulk_mode);
    // MarkRead and a purge that did nothing keep the selection; the other actions empty it.
    EXPECT_EQ(state.bulk_selection.size(), c.selection_kept ? 3u : 0u);
  }
}

TEST(MailStateBulk, PresenceThenStoreThenActionThenEngineCommands) {
  struct Case {
    BulkAction action;
    DocValue written;
    FolderRole target;
    CommandKind kind;
  };
  const Case cases[] = {
      {BulkAction::MarkRead, DocValue::Read, FolderRole::Inbox, CommandKind::SetFlags},
      {BulkAction::MarkUnread, DocValue::Unread, FolderRole::Inbox, CommandKind::SetFlags},
      {BulkAction::Archive, DocValue::Folder, FolderRole::Archive, CommandKind::Move},
      {BulkAction::Trash, DocValue::Folder, FolderRole::Trash, CommandKind::Move},
      {BulkAction::Purge, DocValue::Purged, FolderRole::Trash, CommandKind::Purge},
  };
  for (const bool with_email : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(static_cast<int>(c.action)) + (with_email ? "" : " no e-mail"));
      // Purge starts in Trash, since it applies only there; the other actions start in the Inbox.
      const FolderRole start =
          c.action == BulkAction::Purge ? FolderRole::Trash : FolderRole::Inbox;
      MailState state =
          state_fixture::state_of({{.n = 1, .folder = start}, {.n = 2, .folder = start}},
                                  with_email ? "me@example.test" : "");
      zelk_document::Document doc;
      for (const std::uint8_t n : {std::uint8_t{1}, std::uint8_t{2}})
        file_as_absent(doc, id(n), start);
      state.bulk_selection = {id(2), id(1)};
      EXPECT_EQ(state.apply_bulk_action(doc, c.action), 2u);
      for (const std::uint8_t n : {std::uint8_t{1}, std::uint8_t{2}})
        EXPECT_TRUE(document_shows(doc, id(n), c.written, c.target));
      const auto commands = engine_commands(state);
      if (!with_email) {
        EXPECT_TRUE(commands.empty());
        continue;
      }
      ASSERT_EQ(commands.size(), 2u);
      for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(commands[i]->kind(), c.kind);
        // In selection order; flag commands carry the new value, the others the old folder.
        const auto message = command_message(*commands[i]);
        // With the selection {2, 1}, the first command must be for message 2.
        EXPECT_EQ(message->id, i == 0 ? id(2) : id(1));
        if (c.kind == CommandKind::SetFlags) {
          EXPECT_EQ(message->read, c.action == BulkAction::MarkRead);
        } else {
          EXPECT_EQ(message->folder, start);
        }
      }
    }
  }
}

TEST(MailStateBulk, PurgeBeyondTheActionBoundKeepsWhatTheDocumentKept) {
  // One Purge names at most 256 messages; whatever it did not purge stays, in its place, and
  // the server is asked to delete only what the document deleted.
  MailState state = state_fixture::state_of({});
  zelk_document::Document doc;
  std::vector<base::Uuid> ids;
  for (int n = 0; n < 300; ++n) {
    mail::MailMessage m;
    // Bytes 14 and 15 hold n as a big-endian 16-bit value, which gives 300 distinct ids.
    m.id.bytes[14] = static_cast<std::uint8_t>(n >> 8);
    m.id.bytes[15] = static_cast<std::uint8_t>(n & 0xFF);
    m.folder = FolderRole::Trash;
    m.date = n;
    mail::doc::set_message_folder(doc, m.id.to_string(), FolderRole::Trash);
    ids.push_back(m.id);
    state.store().upsert(std::move(m));
  }
  // Every other message first, so that purged and kept ones interleave in the store's order.
  for (std::size_t i = 0; i < ids.size(); i += 2) state.bulk_selection.push_back(ids[i]);
  for (std::size_t i = 1; i < ids.size(); i += 2) state.bulk_selection.push_back(ids[i]);
  // The bound of 256 takes all 150 even messages and the first 106 odd ones, 1 through 211.
  EXPECT_EQ(state.apply_bulk_action(doc, BulkAction::Purge), 256u);
  EXPECT_EQ(engine_kinds(state), std::vector<CommandKind>(256, CommandKind::Purge));
  std::vector<base::Uuid> kept;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // 2 * (256 - 150) + 1 is 213, so the odd indexes below 213 were purged. The 44 odd ones from
    // 213 to 299 remain, in store order.
    const bool purged = i % 2 == 0 || i < 2 * (256 - 150) + 1;
    if (!purged) kept.push_back(ids[i]);
  }
  EXPECT_EQ(state.store().order(), kept);
  for (const base::Uuid& id : kept) {
    EXPECT_TRUE(mail::doc::is_message_present(doc, id.to_string()));
  }
}

TEST(MailStateBulk, SelectionsBeyondTheActionBoundAreAppliedWhole) {
  // 300 Inbox messages, all selected; the document purged one of them meanwhile, so it refuses
  // that one: it is neither changed, nor sent to the server, nor counted.
  struct Case {
    BulkAction action;
    DocValue written;
    FolderRole target;
    CommandKind kind;
  };
  const Case cases[] = {
      {BulkAction::MarkRead, DocValue::Read, FolderRole::Inbox, CommandKind::SetFlags},
      {BulkAction::MarkUnread, DocValue::Unread, FolderRole::Inbox, CommandKind::SetFlags},
      {BulkAction::Archive, DocValue::Folder, FolderRole::Archive, CommandKind::Move},
      {BulkAction::Trash, DocValue::Folder, FolderRole::Trash, CommandKind::Move},
  };
  constexpr std::size_t kSelected = 300;
  // Index 280 falls in the second chunk of 256, which holds indexes 256 to 299.
  constexpr std::size_t kRefused = 280;  // in the second chunk
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.action));
    MailState state = state_fixture::state_of({});
    zelk_document::Document doc;
    std::vector<base::Uuid> ids;
    for (std::size_t n = 0; n < kSelected; ++n) {
      mail::MailMessage m;
      m.id.bytes[14] = static_cast<std::uint8_t>(n >> 8);
      m.id.bytes[15] = static_cast<std::uint8_t>(n & 0xFF);
      // Messages start read only for MarkUnread, so each flag action flips the value and the
      // change is visible.
      m.read = c.action == BulkAction::MarkUnread;
      m.date = static_cast<std::int64_t>(n);
      mail::doc::seed_message_flags(doc, m);
      ids.push_back(m.id);
      state.store().upsert(std::move(m));
    }
    // Marking 280 as purged in the document makes the document refuse every later action on it.
    mail::doc::mark_message_purged(doc, ids[kRefused].to_string());
    state.bulk_selection = ids;

    // The expected count is 299, all but the refused message and well past 256, so flag and move
    // actions are not cut at the purge bound.
    EXPECT_EQ(state.apply_bulk_action(doc, c.action), kSelected - 1);
    const auto commands = engine_commands(state);
    ASSERT_EQ(commands.size(), kSelected - 1);
    for (const auto* command : commands) {
      EXPECT_EQ(command->kind(), c.kind);
      EXPECT_NE(command_message(*command)->id, ids[kRefused]);
    }
    for (std::size_t n = 0; n < kSelected; ++n) {
      const mail::MailMessage* m = state.store().get(ids[n]);
      ASSERT_NE(m, nullptr);
      // The refused message must keep its old folder or read flag in the store.
      const bool changed = c.kind == CommandKind::Move ? m->folder == c.target
                                                       : m->read == (c.written == DocValue::Read);
      EXPECT_EQ(changed, n != kRefused) << n;
      if (n != kRefused) {
        EXPECT_TRUE(document_shows(doc, ids[n], c.written, c.target)) << n;
      }
    }
  }
}

TEST(MailStateBulk, EachKindWritesItsDocumentValue) {
  MailState state = state_fixture::state_of(
      {{.n = 1, .folder = FolderRole::Trash}, {.n = 2, .folder = FolderRole::Trash}});
  zelk_document::Document doc;
  state.bulk_selection = {id(1), id(2)};
  EXPECT_EQ(state.apply_bulk_action(doc, BulkAction::MarkRead), 2u);
  EXPECT_EQ(mail::doc::message_read(doc, id(2).to_string()), true);
  EXPECT_EQ(state.apply_bulk_action(doc, BulkAction::MarkUnread), 2u);
  EXPECT_EQ(mail::doc::message_read(doc, id(2).to_string()), false);
  // The Trash action skips both, so nothing is written and nothing counted.
  EXPECT_EQ(state.apply_bulk_action(doc, BulkAction::Trash), 0u);
  // The folder stays absent in the document, because nothing was written for Trash.
  EXPECT_EQ(mail::doc::message_folder(doc, id(1).to_string()), std::nullopt);
  state.bulk_selection = {id(1), id(2)};
  // Filing both messages in Trash in the document lets the purge through; after it the selection
  // is empty.
  mail::doc::set_message_folder(doc, id(1).to_string(), FolderRole::Trash);
  mail::doc::set_message_folder(doc, id(2).to_string(), FolderRole::Trash);
  EXPECT_EQ(state.apply_bulk_action(doc, BulkAction::Purge), 2u);
  EXPECT_FALSE(mail::doc::is_message_present(doc, id(1).to_string()));
  EXPECT_EQ(state.apply_bulk_action(doc, BulkAction::Archive), 0u);  // nothing left selected
}

TEST(MailStateDraft, SavedDraftIsBounded) {
  MailState state = state_fixture::state_of({});
  zelk_document::Document doc;
  mail::DraftData draft;
  draft.to = "a@example.test,\nb@example.test";
  draft.subject = std::string(1'200, 's');
  draft.body = "line one\nline two\x01";
  draft.calendar_ics = "not an invitation";
  // save_draft writes a bounded copy into the document and queues no engine command.
  state.save_draft(doc, draft);
  const mail::DraftData saved = mail::doc::load_draft(doc);
  // The comma and newline between recipients become a comma and a space.
  EXPECT_EQ(saved.to, "a@example.test, b@example.test");
  // The subject is cut to 998 characters, the line length limit of RFC 5322.
  EXPECT_EQ(saved.subject, std::string(998, 's'));
  // The control byte at the end of the body is dropped.
  EXPECT_EQ(saved.body, "line one\nline two");
  // Calendar text that is not an invitation is dropped.
  EXPECT_FALSE(saved.calendar_ics);
  // The saved draft equals sanitize_draft of the original, so save_draft and sanitize_draft apply
  // the same bounds.
  EXPECT_EQ(mail::actions::sanitize_draft(draft), saved);
  EXPECT_TRUE(engine_commands(state).empty());
}

}  // namespace
