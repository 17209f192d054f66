/*
 * Tests the mail action catalogue. It covers the resource tree built from a mailbox snapshot,
 * where availability depends on connection and downloads, and how arguments are trimmed and
 * bounded into mail actions and operations. It also covers the argument schema, decoding of
 * operation payloads, registry decoding, and golden renderings. Most tests build a snapshot from
 * the sample mailbox through SampleCatalog, find an action by id and invoke it. They then parse
 * the encoded JSON back into a MailAction or MailOperation and compare values, so the check does
 * not depend on byte layout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "action_catalog/account_resources.hpp"
#include "action_catalog/decode_operation.hpp"
#include "action_catalog/folder_resource.hpp"
#include "action_catalog/mailbox_resource.hpp"
#include "action_catalog/message_resource.hpp"
#include "action_catalog/register_actions.hpp"
#include "action_catalog/resource_tree.hpp"
#include "action_catalog_fixture.hpp"
#include "actions/param_schema.hpp"
#include "base/json.hpp"
#include "base/uuid.hpp"

namespace {

using action_catalog_test::find_action;
using action_catalog_test::find_child;
using action_catalog_test::SampleCatalog;
using mail::FolderRole;
using mail::MailAction;
using mail::MailOperation;
using mail::action_catalog::MailboxSnapshot;
using mail::action_catalog::MessageSummary;
using zelk_actions::ActionArgs;
using zelk_actions::Resource;
namespace json = base::json;

std::vector<std::string> ids_of(const std::vector<Resource>& resources) {
  std::vector<std::string> out;
  for (const Resource& r : resources) out.push_back(r.id);
  return out;
}

std::vector<std::string> action_ids(const Resource& r) {
  std::vector<std::string> out;
  for (const auto& a : r.actions) out.push_back(a.id);
  return out;
}

// A refusal or unparsable bytes adds a failure and returns a default T, so the caller's comparison
// fails instead of dereferencing an empty result.
template <class T>
T decoded(const zelk_actions::ActionSpec& spec, const ActionArgs& args = {}) {
  const auto encoded = spec.invoke(args);
  EXPECT_TRUE(encoded) << spec.id;
  if (!encoded) return T{};
  auto value = json::from_text<T>(encoded->bytes);
  EXPECT_TRUE(value) << encoded->bytes;
  return value ? *value : T{};
}

ActionArgs ids_args(json::Value ids) {
  return ActionArgs{}.set("ids", std::move(ids));
}

// The tree has exactly one root, the mailbox; at(0) throws if it is empty.
Resource root_of(const MailboxSnapshot& snapshot) {
  auto tree = mail::action_catalog::mailbox_resource_tree(snapshot);
  EXPECT_EQ(tree.size(), 1u);
  return tree.at(0);
}

// The seven fixed folders come in a fixed order after Accounts, and user folders follow in
// snapshot order. A user folder keeps its padded title, while rename trims its value: "  Plans
// 2026 " becomes "Plans 2026". The root title is the active account's address.
TEST(CatalogTree, RootChildrenInOrderWithUserFoldersLast) {
  const SampleCatalog s;
  MailboxSnapshot snapshot = s.snapshot();
  snapshot.user_folders = {{"f-1", "  Plans  "}, {"f-2", "Receipts"}};
  const Resource root = root_of(snapshot);
  EXPECT_EQ(root.id, "mail.mailbox");
  EXPECT_EQ(root.title, "robin@example.com");
  EXPECT_EQ(ids_of(root.children),
            (std::vector<std::string>{"mail.accounts", "mail.folder:inbox", "mail.folder:starred",
                                      "mail.folder:sent", "mail.folder:drafts",
                                      "mail.folder:archive", "mail.folder:junk",
                                      "mail.folder:trash", "mail.folder:f-1", "mail.folder:f-2"}));
  const Resource& plans = root.children[8];
  EXPECT_EQ(plans.title, "  Plans  ");
  EXPECT_EQ(action_ids(plans), (std::vector<std::string>{"rename", "delete-folder"}));
  const auto rename = decoded<MailAction>(*find_action(plans, "rename"),
                                          ActionArgs{}.set("value", "  Plans 2026 "));
  EXPECT_EQ(rename, MailAction(mail::action::RenameFolder{"f-1", "Plans 2026"}));
  EXPECT_EQ(decoded<MailAction>(*find_action(plans, "delete-folder")),
            MailAction(mail::action::DeleteFolder{"f-1"}));
}

// The active account's label gains " · Active", as in "You · Active". Opening the second account
// yields a RevealAccount carrying its address. An empty snapshot gives the title "Mailbox" and no
// accounts.
TEST(CatalogTree, AccountsListTheSampleAccountsWithTheActiveOneMarked) {
  const SampleCatalog s;
  const Resource root = root_of(s.snapshot());
  const Resource& accounts = root.children.at(0);
  EXPECT_EQ(accounts.kind, "mail.account.collection");
  EXPECT_EQ(accounts.title, "Accounts");
  ASSERT_EQ(accounts.children.size(), 2u);
  EXPECT_EQ(accounts.children[0].id, "mail.account:robin@example.com");
  EXPECT_EQ(accounts.children[0].title, "You · Active");
  EXPECT_EQ(accounts.children[1].title, "Robin Hale at Quillfern Works");
  EXPECT_EQ(decoded<MailOperation>(*find_action(accounts.children[1], "open")),
            MailOperation(mail::operation::RevealAccount{"robin.hale@quillfern.example"}));

  const Resource empty = root_of(MailboxSnapshot{});
  EXPECT_EQ(empty.title, "Mailbox");
  EXPECT_TRUE(empty.children.at(0).children.empty());
}

// Members are given as sample insertion numbers. The snapshot lists messages newest first, but the
// tree orders conversations and their members oldest first: message 1 precedes 2 and 3 in their
// shared thread. A starred member's title gains "★ ". Children 0 and 1 are Accounts and Inbox, so
// the loop from 2 checks that every other folder is empty.
TEST(CatalogTree, InboxConversationsOldestFirstWithMembersOldestFirst) {
  const SampleCatalog s;
  const Resource root = root_of(s.snapshot());
  const Resource& inbox = root.children.at(1);
  ASSERT_EQ(inbox.children.size(), 9u);
  std::vector<std::vector<std::size_t>> members;
  for (const Resource& thread : inbox.children) {
    EXPECT_EQ(thread.kind, "mail.thread");
    EXPECT_TRUE(thread.id.starts_with("mail.thread:inbox:")) << thread.id;
    std::vector<std::size_t> numbers;
    for (const Resource& m : thread.children) {
      numbers.push_back(s.number_of(m.id.substr(std::string_view("mail.message:").size())));
    }
    members.push_back(numbers);
  }
  EXPECT_EQ(members, (std::vector<std::vector<std::size_t>>{
                         {7}, {8}, {14}, {5}, {1, 2, 3}, {15}, {13}, {4}, {6}}));
  EXPECT_EQ(inbox.children[4].title, "Spatial index rollout plan");
  EXPECT_EQ(inbox.children[4].children[0].title, "★ Spatial index rollout plan");
  EXPECT_EQ(inbox.children[4].children[1].title, "Re: Spatial index rollout plan");
  for (std::size_t i = 2; i < root.children.size(); ++i) {
    EXPECT_TRUE(root.children[i].children.empty()) << root.children[i].id;
  }
}

// With Sent selected, only Sent (child 3, after Accounts, Inbox and Starred) has conversations,
// alongside the two accounts under child 0.
TEST(CatalogTree, OnlyTheCurrentFolderCarriesConversations) {
  SampleCatalog s;
  s.state.select_folder(FolderRole::Sent);
  const Resource root = root_of(s.snapshot());
  for (const Resource& child : root.children) {
    const std::size_t expected = child.id == "mail.folder:sent" ? 2u
                                 : child.id == "mail.accounts"  ? 2u
                                                                : 0u;
    EXPECT_EQ(child.children.size(), expected) << child.id;
  }
  EXPECT_TRUE(root.children[3].children[0].id.starts_with("mail.thread:sent:"));
}

// m0..m19 are the newest twenty and share the key "beyond". They lie outside the hundred messages
// examined, so no "beyond" thread appears. Odd numbers share key t1 and subject "odd"; even ones
// share t0 with a blank subject, which becomes "(no subject)". t1 comes first because its oldest
// member, m119, is odd.
TEST(CatalogTree, ConversationsLookAtNoMoreThanAHundredMessagesAndNameBlankSubjects) {
  std::vector<MessageSummary> newest_first;
  for (int n = 0; n < 120; ++n) {
    MessageSummary m;
    m.id = "m" + std::to_string(n);
    m.thread_id = n >= 20 ? "t" + std::to_string(n % 2) : "beyond";
    m.thread_subject = n % 2 ? "odd" : "";
    newest_first.push_back(m);
  }
  const auto threads =
      mail::action_catalog::conversation_resources(FolderRole::Archive, newest_first);
  ASSERT_EQ(threads.size(), 2u);
  // The walk starts at the oldest, m119 (odd, key t1), and stops after m20.
  EXPECT_EQ(threads[0].id, "mail.thread:archive:t1");
  EXPECT_EQ(threads[0].title, "odd");
  EXPECT_EQ(threads[0].children.front().id, "mail.message:m119");
  EXPECT_EQ(threads[0].children.back().id, "mail.message:m21");
  EXPECT_EQ(threads[1].title, "(no subject)");
  EXPECT_EQ(threads[0].children.size() + threads[1].children.size(), 100u);
}

// Each attachment is addressed by message id and index, and its save payload is the same whether
// or not it is available. Only message 14's attachment is downloaded; its title shows the name and
// size, and every other one is unavailable with not_downloaded.
TEST(CatalogMessage, OnlyTheDownloadedAttachmentCanBeSaved) {
  const SampleCatalog s;
  const Resource root = root_of(s.snapshot());
  std::size_t seen = 0;
  for (const Resource& thread : root.children.at(1).children) {
    for (const Resource& message : thread.children) {
      const std::size_t n =
          s.number_of(message.id.substr(std::string_view("mail.message:").size()));
      for (const Resource& attachment : message.children) {
        ++seen;
        SCOPED_TRACE(attachment.id);
        EXPECT_EQ(attachment.id, "mail.attachment:" + s.id(n) + ":0");
        const auto* save = find_action(attachment, "save");
        ASSERT_NE(save, nullptr);
        EXPECT_EQ(decoded<MailOperation>(*save),
                  MailOperation(mail::operation::SaveAttachment{s.id(n), 0}));
        if (n == 14) {
          EXPECT_FALSE(save->unavailable);
          EXPECT_EQ(attachment.title, "spanning-tree.pdf · 46 B");
        } else {
          ASSERT_TRUE(save->unavailable);
          EXPECT_EQ(save->unavailable->code, "not_downloaded");
          EXPECT_EQ(save->unavailable->message, "Attachment content is not downloaded yet");
        }
      }
    }
  }
  EXPECT_EQ(seen, 5u);  // 3, 4, 5, 8 and 14 are in the Inbox
}

// An attachment is available only when it is flagged downloaded and its content is non-empty;
// either alone is not enough.
TEST(CatalogMessage, AvailabilityNeedsTheDownloadedFlagAndContent) {
  struct Case {
    const char* name;
    bool downloaded;
    std::string content;
    bool available;
  };
  const Case cases[] = {
      {"downloaded with content", true, "%PDF-", true},
      {"downloaded but empty", true, "", false},
      {"content without the flag", false, "%PDF-", false},
  };
  for (const Case& c : cases) {
    mail::MailMessage m;
    m.attachments.push_back({"a.pdf", "application/pdf", c.content, 5, c.downloaded});
    EXPECT_EQ(MessageSummary::from_message(m).attachments.at(0).available, c.available) << c.name;
  }
}

// Message 4 is moved to Trash and Trash is selected; with no user folders, Trash is the last
// child. There delete purges and is marked destructive, while message 5, outside Trash, gets
// "Delete", a Move to "trash".
TEST(CatalogMessage, DeleteInTrashPurgesAndElsewhereMovesToTrash) {
  SampleCatalog s;
  s.state.store().set_folder(s.msg(4).id, FolderRole::Trash);
  s.state.select_folder(FolderRole::Trash);
  const Resource root = root_of(s.snapshot());
  const Resource& trash = root.children.back();
  ASSERT_EQ(trash.id, "mail.folder:trash");
  ASSERT_EQ(trash.children.size(), 1u);
  const Resource& message = trash.children[0].children.at(0);
  const auto* del = find_action(message, "delete");
  ASSERT_NE(del, nullptr);
  EXPECT_EQ(del->title, "Delete permanently");
  EXPECT_TRUE(del->is_destructive);
  EXPECT_EQ(decoded<MailAction>(*del), MailAction(mail::action::Purge{{s.id(4)}}));

  const Resource elsewhere =
      mail::action_catalog::message_resource(MessageSummary::from_message(s.msg(5)));
  const auto* move = find_action(elsewhere, "delete");
  EXPECT_EQ(move->title, "Delete");
  EXPECT_EQ(decoded<MailAction>(*move), MailAction(mail::action::Move{{s.id(5)}, "trash"}));
}

// A subject of only spaces becomes "(no subject)", and other subjects are trimmed. The toggle
// titles follow the current state, and each payload sets the opposite of it.
TEST(CatalogMessage, TitlesToggleLabelsAndTheSummarysState) {
  struct Case {
    const char* name;
    std::string subject;
    bool starred;
    bool read;
    std::string title;
    std::string read_title;
    std::string star_title;
  };
  const Case cases[] = {
      {"blank subject", "   ", false, false, "(no subject)", "Mark read", "Star"},
      {"blank and starred", " ", true, true, "★ (no subject)", "Mark unread", "Unstar"},
      {"padded subject", "  Hello ", false, true, "Hello", "Mark unread", "Star"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageSummary m;
    m.id = "00000000-0000-4000-8000-000000000001";
    m.subject = c.subject;
    m.starred = c.starred;
    m.read = c.read;
    const Resource r = mail::action_catalog::message_resource(m);
    EXPECT_EQ(r.title, c.title);
    EXPECT_EQ(find_action(r, "read")->title, c.read_title);
    EXPECT_EQ(find_action(r, "star")->title, c.star_title);
    EXPECT_EQ(decoded<MailAction>(*find_action(r, "read")),
              MailAction(mail::action::SetRead{{m.id}, !c.read}));
    EXPECT_EQ(decoded<MailAction>(*find_action(r, "star")),
              MailAction(mail::action::SetStarred{{m.id}, !c.starred}));
  }
  // Each label gets remove-label-N by its index, so two labels give indices 0 and 1 and no
  // remove-label-2. add-label trims its value and is not marked local-first.
  MessageSummary labelled;
  labelled.id = "m";
  labelled.labels = {"work", "later"};
  const Resource r = mail::action_catalog::message_resource(labelled);
  EXPECT_EQ(find_action(r, "remove-label-1")->title, "Remove label “later”");
  EXPECT_EQ(decoded<MailAction>(*find_action(r, "remove-label-0")),
            MailAction(mail::action::RemoveLabel{{"m"}, "work"}));
  EXPECT_EQ(
      decoded<MailAction>(*find_action(r, "add-label"), ActionArgs{}.set("value", " urgent ")),
      MailAction(mail::action::AddLabel{{"m"}, "urgent"}));
  EXPECT_FALSE(find_action(r, "add-label")->local_first);
  EXPECT_EQ(find_action(r, "remove-label-2"), nullptr);
}

// The draft action and the mail.draft:current child appear only on Drafts, and only when the flag
// says a draft exists.
TEST(CatalogFolder, DraftsCarryTheDraftOnlyWhenThereIsOne) {
  const Resource without = mail::action_catalog::folder_resource(FolderRole::Drafts, false);
  EXPECT_EQ(action_ids(without), (std::vector<std::string>{"open"}));
  EXPECT_TRUE(without.children.empty());
  const Resource with = mail::action_catalog::folder_resource(FolderRole::Drafts, true);
  EXPECT_EQ(action_ids(with), (std::vector<std::string>{"open", "discard-draft"}));
  ASSERT_EQ(with.children.size(), 1u);
  EXPECT_EQ(with.children[0].id, "mail.draft:current");
  EXPECT_EQ(action_ids(with.children[0]), (std::vector<std::string>{"open", "discard"}));
  // Only Drafts has a draft, whatever the flag says for the others.
  EXPECT_EQ(action_ids(mail::action_catalog::folder_resource(FolderRole::Inbox, true)),
            (std::vector<std::string>{"open"}));
}

// The offline rows come from a snapshot built unconnected and from an empty one, whose default
// name keeps it unconnected. Only refresh and the invitation gain an unavailable reason among the
// nine actions, and their payloads stay intact.
TEST(CatalogMailbox, OfflineLeavesRefreshAndInvitationListedButUnavailable) {
  const SampleCatalog s;
  struct Case {
    const char* name;
    MailboxSnapshot snapshot;
    bool offline;
  };
  const Case cases[] = {
      {"no engine", s.snapshot(false), true},
      {"no account", MailboxSnapshot{}, true},
      {"connected", s.snapshot(true), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Resource root = mail::action_catalog::mailbox_actions(c.snapshot);
    ASSERT_EQ(root.actions.size(), 9u);
    for (const auto& a : root.actions) {
      const bool gated = a.id == "refresh" || a.id == "prepare-calendar-invitation";
      EXPECT_EQ(a.unavailable.has_value(), gated && c.offline) << a.id;
    }
    const auto* refresh = find_action(root, "refresh");
    if (c.offline) {
      EXPECT_EQ(refresh->unavailable->code, "account_offline");
      EXPECT_EQ(refresh->unavailable->message, "No connected mail account is available");
      EXPECT_EQ(find_action(root, "prepare-calendar-invitation")->unavailable->message,
                "Connect a Mail account before preparing an invitation");
    }
    // Unavailable or not, the payload stays.
    EXPECT_EQ(decoded<MailOperation>(*refresh),
              MailOperation(mail::operation::RefreshCurrentFolder{}));
  }
}

// Ids are trimmed, then empty, repeated, non-string, over-long and invalid UTF-8 entries are
// dropped, and the first 256 are kept. Length counts characters, not bytes: 128 "é" take 256 bytes
// and are kept, while 129 "x" are dropped. Input that is not an array, or is absent, gives an
// empty list. Each row is also checked through archive-messages' Move payload.
TEST(CatalogMailbox, IdsAreTrimmedDeduplicatedAndBounded) {
  std::string multibyte;
  for (int i = 0; i < 128; ++i) multibyte += "é";
  json::Value many = json::Value::array();
  std::vector<std::string> first_256;
  for (int i = 0; i < 300; ++i) {
    many.push_back("id-" + std::to_string(i));
    if (i < 256) first_256.push_back("id-" + std::to_string(i));
  }
  struct Case {
    const char* name;
    std::optional<json::Value> ids;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"padded, repeated, empty, number", json::Value{"  a  ", "a", "", 5, "b"}, {"a", "b"}},
      {"300 ids keep the first 256", many, first_256},
      {"129 characters dropped, 128 multi-byte kept",
       json::Value{std::string(129, 'x'), multibyte},
       {multibyte}},
      {"invalid UTF-8 skipped",
       json::Value{std::string("\xff"
                               "id"),
                   "ok"},
       {"ok"}},
      {"not an array", json::Value("a"), {}},
      {"absent", std::nullopt, {}},
  };
  const Resource root = mail::action_catalog::mailbox_actions(MailboxSnapshot{});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ActionArgs args = c.ids ? ids_args(*c.ids) : ActionArgs{};
    EXPECT_EQ(mail::action_catalog::action_ids_argument(args), c.expected);
    EXPECT_EQ(decoded<MailAction>(*find_action(root, "archive-messages"), args),
              MailAction(mail::action::Move{c.expected, "archive"}));
  }
  const ActionArgs two = ids_args(json::Value{"x", "y"});
  EXPECT_EQ(decoded<MailAction>(*find_action(root, "move-messages-to-trash"), two),
            MailAction(mail::action::Move{{"x", "y"}, "trash"}));
  EXPECT_EQ(decoded<MailAction>(*find_action(root, "mark-messages-read"), two),
            MailAction(mail::action::SetRead{{"x", "y"}, true}));
  EXPECT_EQ(decoded<MailAction>(*find_action(root, "mark-messages-unread"), two),
            MailAction(mail::action::SetRead{{"x", "y"}, false}));
  EXPECT_EQ(decoded<MailAction>(*find_action(root, "purge-trashed-messages"), two),
            MailAction(mail::action::Purge{{"x", "y"}}));
}

// The schema refuses what the normaliser would drop or cut: an empty list, 257 ids, a number, an
// empty id or 129 characters. The upper limits themselves, 256 ids and 128 multi-byte characters,
// pass. All five id-list actions share this schema and report zelk.invalid_arguments.
TEST(CatalogMailbox, IdsSchemaRefusesWhatTheInputWouldDrop) {
  std::string multibyte;
  for (int i = 0; i < 128; ++i) multibyte += "é";
  json::Value limit = json::Value::array();
  for (int i = 0; i < 256; ++i) limit.push_back("id-" + std::to_string(i));
  json::Value over = limit;
  over.push_back("id-256");
  struct Case {
    const char* name;
    json::Value ids;
    bool accepted;
  };
  const Case cases[] = {
      {"one id", json::Value{"a"}, true},
      {"256 ids", limit, true},
      {"128 multi-byte characters", json::Value{multibyte}, true},
      {"empty list", json::Value::array(), false},
      {"257 ids", over, false},
      {"a number", json::Value{"a", 5}, false},
      {"an empty id", json::Value{""}, false},
      {"129 characters", json::Value{std::string(129, 'x')}, false},
  };
  const Resource root = mail::action_catalog::mailbox_actions(MailboxSnapshot{});
  for (const char* id : {"archive-messages", "move-messages-to-trash", "mark-messages-read",
                         "mark-messages-unread", "purge-trashed-messages"}) {
    const auto* spec = find_action(root, id);
    for (const Case& c : cases) {
      const auto checked = zelk_actions::check_arguments(*spec, ids_args(c.ids));
      EXPECT_EQ(checked.has_value(), c.accepted) << id << ": " << c.name;
      if (!checked) {
        EXPECT_EQ(checked.error().code, "zelk.invalid_arguments");
      }
    }
  }
}

// The value is trimmed of spaces and a tab, and each invocation draws a new id. The id round-trips
// through parse unchanged, so it is lower case, and the high nibble of byte 6 is the version, 4.
// With no value, the name is empty.
TEST(CatalogMailbox, NewFolderTrimsAndDrawsAFreshIdPerInvocation) {
  const Resource root = mail::action_catalog::mailbox_actions(MailboxSnapshot{});
  const auto* spec = find_action(root, "new-folder");
  const ActionArgs args = ActionArgs{}.set("value", "  Receipts \t");
  const auto first = std::get<mail::action::CreateFolder>(decoded<MailAction>(*spec, args));
  const auto second = std::get<mail::action::CreateFolder>(decoded<MailAction>(*spec, args));
  EXPECT_EQ(first.name, "Receipts");
  EXPECT_NE(first.id, second.id);
  const auto parsed = base::Uuid::parse(first.id);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->to_string(), first.id);  // lower case
  EXPECT_EQ(parsed->bytes[6] >> 4, 4);
  EXPECT_EQ(std::get<mail::action::CreateFolder>(decoded<MailAction>(*spec)).name, "");
}

// The recipient keeps its surrounding spaces, absent fields become empty strings, and the payload
// kind is mail.operation.
TEST(CatalogMailbox, InvitationPassesTextsUnchangedUnderItsOperationKind) {
  const Resource root = mail::action_catalog::mailbox_actions(MailboxSnapshot{});
  const auto* spec = find_action(root, "prepare-calendar-invitation");
  EXPECT_EQ(
      decoded<MailOperation>(*spec, ActionArgs{}.set("to", " ana@example.com ")),
      MailOperation(mail::operation::PrepareCalendarInvitation{" ana@example.com ", "", "", ""}));
  const auto encoded = spec->invoke(ActionArgs{});
  ASSERT_TRUE(encoded);
  EXPECT_EQ(encoded->kind, "mail.operation");
}

// The two renderings match even though new-folder draws fresh ids, because render masks version-4
// ids.
TEST(CatalogMailbox, ListingTwiceGivesTheSameDeclarations) {
  const SampleCatalog s;
  const MailboxSnapshot snapshot = s.snapshot();
  EXPECT_EQ(action_catalog_test::render(mail::action_catalog::mailbox_resource_tree(snapshot)),
            action_catalog_test::render(mail::action_catalog::mailbox_resource_tree(snapshot)));
}

// The outer result is empty unless the kind is exactly "mail.operation", matched case-sensitively,
// even for bytes that would decode. The inner result fails with a non-empty message for an unknown
// variant or text that is not JSON.
TEST(CatalogDecode, OnlyMailOperationsAreDecoded) {
  struct Case {
    const char* name;
    std::string kind;
    std::string bytes;
    bool mine;
    bool ok;
  };
  const Case cases[] = {
      {"an operation", "mail.operation", R"({"Reply":{"id":"m"}})", true, true},
      {"a mail action, even with operation bytes", "mail.action", R"({"Reply":{"id":"m"}})", false,
       false},
      {"kind differing in case", "Mail.Operation", R"("ComposeNew")", false, false},
      {"unknown variant", "mail.operation", R"({"Launch":{}})", true, false},
      {"not JSON", "mail.operation", "{", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = mail::action_catalog::decode_mail_operation(c.kind, c.bytes);
    ASSERT_EQ(out.has_value(), c.mine);
    if (!out) continue;
    EXPECT_EQ(out->has_value(), c.ok);
    if (!c.ok) {
      EXPECT_FALSE(out->error().empty());
    }
  }
  EXPECT_EQ(
      *mail::action_catalog::decode_mail_operation("mail.operation", R"({"Reply":{"id":"m"}})"),
      MailOperation(mail::operation::Reply{"m"}));
}

// After registration, a catalogue payload of kind mail.action decodes to an executor, while a Move
// whose body is a number is refused.
TEST(CatalogRegistry, MailActionPayloadsFromTheCatalogueDecode) {
  zelk_actions::ActionRegistry registry;
  mail::action_catalog::register_mail_actions(registry);
  ASSERT_TRUE(registry.contains("mail.action"));
  const Resource root = mail::action_catalog::mailbox_actions(MailboxSnapshot{});
  const auto payload = find_action(root, "archive-messages")->invoke(ids_args(json::Value{"a"}));
  ASSERT_TRUE(payload);
  const auto executor = registry.decode(payload->kind, payload->bytes);
  ASSERT_TRUE(executor);
  EXPECT_FALSE(registry.decode("mail.action", "{\"Move\":1}"));
}

// The offline golden file comes from an empty snapshot, so its refresh and invitation lines carry
// the unavailable reasons.
TEST(CatalogGolden, MailboxRoot) {
  const SampleCatalog s;
  action_catalog_test::expect_golden(
      "mailbox_connected.txt",
      action_catalog_test::render(mail::action_catalog::mailbox_actions(s.snapshot())));
  action_catalog_test::expect_golden(
      "mailbox_offline.txt",
      action_catalog_test::render(mail::action_catalog::mailbox_actions(MailboxSnapshot{})));
}

// Every fixed folder is rendered with the draft flag set, so only Drafts gains draft lines,
// followed by a user folder with a padded name.
TEST(CatalogGolden, FoldersDraftAndUserFolder) {
  std::string out;
  for (FolderRole role : mail::action_catalog::kTreeFolderOrder) {
    out += action_catalog_test::render(mail::action_catalog::folder_resource(role, true));
  }
  out += action_catalog_test::render(mail::action_catalog::user_folder_resource("f-1", " Plans "));
  action_catalog_test::expect_golden("folders.txt", out);
}

TEST(CatalogGolden, MessagesAndAttachments) {
  MessageSummary m;
  // These fixed ids are not version 4, so render leaves them in the golden text.
  m.id = "6f1c2a8e-93b4-1d5e-8a1f-0c2b3d4e5f60";
  m.thread_id = m.id;
  m.subject = "  Quarterly numbers ";
  m.thread_subject = "Quarterly numbers";
  m.labels = {"finance", "Q3 “draft”"};
  m.attachments = {{"report.pdf", 1'536, true}, {"raw.csv", 12, false}};
  m.starred = true;
  std::string out = action_catalog_test::render(mail::action_catalog::message_resource(m));
  // The second rendering, in Trash, read, unstarred and with no labels or attachments, shows the
  // purge delete and the opposite toggle titles.
  m.folder = FolderRole::Trash;
  m.read = true;
  m.starred = false;
  m.labels.clear();
  m.attachments.clear();
  out += action_catalog_test::render(mail::action_catalog::message_resource(m));
  action_catalog_test::expect_golden("message.txt", out);
}

TEST(CatalogGolden, Conversation) {
  // Two messages under one thread key, given newest first and filed under Starred, render as one
  // conversation.
  std::vector<MessageSummary> newest_first(2);
  newest_first[0].id = "0b7e5d2c-1a3f-1e4d-9c8b-7a6f5e4d3c2b";
  newest_first[0].subject = "Re: Venue";
  newest_first[0].read = true;
  newest_first[1].id = "a1b2c3d4-e5f6-1a7b-8c9d-0e1f2a3b4c5d";
  newest_first[1].subject = "Venue";
  newest_first[1].attachments = {{"floor plan.png", 2'500'000, false}};
  for (MessageSummary& m : newest_first) {
    m.thread_id = "venue-key";
    m.thread_subject = "Venue";
  }
  action_catalog_test::expect_golden(
      "conversation.txt", action_catalog_test::render(mail::action_catalog::conversation_resources(
                              FolderRole::Starred, newest_first)));
}

TEST(CatalogGolden, Accounts) {
  // The second account uses the fallback label and is not active, so only the first gains the
  // active mark.
  const std::vector<mail::action_catalog::AccountSummary> accounts = {
      {"robin@example.com", "You", true}, {"account-1", "New account", false}};
  action_catalog_test::expect_golden(
      "accounts.txt",
      action_catalog_test::render(mail::action_catalog::account_resources(accounts)));
}

}  // namespace
