// What the window hands the toolkit's action framework and search: the resource tree from a
// fresh snapshot, resources by id (with their exact-match and bound rules), the first page, the
// search provider and the baseline heads of the action host.
#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "doc/draft_store.hpp"
#include "support/temp_dir.hpp"
#include "ui/services/search_provider.hpp"

namespace {

using app_fixture::make_app;
using state_fixture::id;
using state_fixture::Msg;

// The account address for state_fixture::state_of; an ordinary address like this is what lets an
// engine-backed app count as connected, unlike the literal "Mailbox" in the connection table.
constexpr const char* kMe = "me@example.test";

// A linear search for the first action with this id, returning nullptr when there is none, so
// callers assert non-null before reading `unavailable` through it.
const zelk_actions::ActionSpec* action(const zelk_actions::Resource& r, std::string_view id) {
  for (const auto& a : r.actions) {
    if (a.id == id) return &a;
  }
  return nullptr;
}

// Keeps the children's order, so comparing with a vector checks both which children there are and
// their sequence.
std::vector<std::string> child_ids(const zelk_actions::Resource& r) {
  std::vector<std::string> out;
  for (const auto& c : r.children) out.push_back(c.id);
  return out;
}

// Fixture message `n` with the subject "Quarterly report", which the thread title check and the
// lower-case search both rely on, plus `count` declared 10-byte PDF parts; with count 2 the valid
// attachment indexes are 0 and 1.
mail::MailMessage with_attachments(std::uint8_t n, std::int64_t date, mail::FolderRole folder,
                                   std::size_t count) {
  mail::MailMessage m = Msg{n, date, folder}.build();
  m.subject = "Quarterly report";
  for (std::size_t i = 0; i < count; ++i) {
    m.attachments.push_back(mail::MailAttachment::declared("part.pdf", "application/pdf", 10));
  }
  return m;
}

// Each test gets its own temporary directory as ZELK_CONFIG_ROOT; `root` is declared before `env`,
// so the path exists when the variable is set and the variable is restored before the directory
// goes.
class ResourcesTest : public ::testing::Test {
 protected:
  test_support::TempDir root;
  test_support::ScopedEnv env{"ZELK_CONFIG_ROOT", root.path().c_str()};
};

// With no accounts and no engine the tree is the root alone; refresh is still listed, marked
// unavailable rather than left out.
TEST_F(ResourcesTest, WithoutAnAccountTheRootIsMailboxAndCannotRefresh) {
  auto a = make_app(mail::MailState(mail::AccountList{}, nullptr), false);
  const auto tree = a->resources(a.doc);
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0].id, "mail.mailbox");
  EXPECT_EQ(tree[0].title, "Mailbox");
  const auto* refresh = action(tree[0], "refresh");
  ASSERT_NE(refresh, nullptr);
  EXPECT_TRUE(refresh->unavailable.has_value());
}

// Connected needs both an engine and an address other than "Mailbox"; the refresh action's
// unavailability must mirror `snapshot.connected` in every case.
TEST_F(ResourcesTest, OnlyAnEngineWithARealAddressCountsAsConnected) {
  struct Case {
    const char* name;
    const char* email;
    bool engine;
    bool connected;
  };
  const Case cases[] = {
      {"an account and an engine", kMe, true, true},
      {"an account without an engine", kMe, false, false},
      {"an address that is literally Mailbox", "Mailbox", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = make_app(state_fixture::state_of({}, c.email), c.engine);
    const auto snapshot = a->mailbox_snapshot(a.doc);
    EXPECT_EQ(snapshot.connected, c.connected);
    const auto tree = a->resources(a.doc);
    ASSERT_NE(action(tree.at(0), "refresh"), nullptr);
    EXPECT_EQ(action(tree[0], "refresh")->unavailable.has_value(), !c.connected);
  }
}

TEST_F(ResourcesTest, TheSnapshotListsTheCurrentFolderWithConversationKeysAndTheDraft) {
  auto state = state_fixture::state_of({}, kMe);
  for (std::uint8_t n = 1; n <= 120; ++n) state.store().upsert(Msg{n, n}.build());
  state.store().upsert(Msg{130, 300, mail::FolderRole::Inbox, "<root@example.test>"}.build());
  state.store().upsert(
      Msg{131, 301, mail::FolderRole::Inbox, std::nullopt, "<root@example.test>"}.build());
  state.store().upsert(Msg{200, 500, mail::FolderRole::Archive}.build());
  // Messages 130 and 131, dated 300 and 301, form the newest Inbox conversation, so its key is
  // thread 0; it is read before the state moves into the app.
  const std::string reply_key = state.store().threads(mail::FolderRole::Inbox).at(0).key;
  auto a = make_app(std::move(state), false);
  mail::DraftData cc_only;
  cc_only.cc = "x@example.test";
  mail::doc::save_draft(a.doc, cc_only);

  auto snapshot = a->mailbox_snapshot(a.doc);
  // 122 messages are in the Inbox and one in Archive; only the current folder is listed, and the
  // list stops at 100: 131, 130, then 120 downwards.
  ASSERT_EQ(snapshot.messages.size(), 100u);
  // Newest first, each naming its conversation instead of itself.
  EXPECT_EQ(snapshot.messages[0].id, id(131).to_string());
  EXPECT_EQ(snapshot.messages[0].thread_id, reply_key);
  EXPECT_EQ(snapshot.messages[1].thread_id, reply_key);
  EXPECT_NE(reply_key, id(131).to_string());
  EXPECT_EQ(snapshot.messages[2].id, id(120).to_string());
  EXPECT_FALSE(snapshot.has_draft);  // a Cc alone is not a draft anyone wrote
  ASSERT_EQ(snapshot.accounts.size(), 1u);
  EXPECT_TRUE(snapshot.accounts[0].active);
  EXPECT_EQ(snapshot.accounts[0].label, "Test");

  // A subject alone is enough for `has_draft`, where the Cc alone above was not.
  mail::DraftData subject;
  subject.subject = "Hello";
  mail::doc::save_draft(a.doc, subject);
  EXPECT_TRUE(a->mailbox_snapshot(a.doc).has_draft);
}

TEST_F(ResourcesTest, ResourceByIdTable) {
  auto state = state_fixture::state_of({}, kMe);
  // An id with hex letters, so that its upper-case form differs.
  state.store().upsert(with_attachments(0xab, 100, mail::FolderRole::Inbox, 2));
  state.store().upsert(with_attachments(2, 50, mail::FolderRole::Archive, 0));
  const std::string archived_key = state.store().threads(mail::FolderRole::Archive).at(0).key;
  auto a = make_app(std::move(state), false);
  const std::string m1 = id(0xab).to_string();
  std::string upper = m1;
  // Upper-casing every character of the id; the table expects no resource for this form, so
  // message ids match case-sensitively.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));

  struct Case {
    const char* name;
    std::string id;
    std::optional<std::string> expected_kind;  // none: no resource
  };
  // Edge cases by number: attachment index 1 is the last of two while 2, equal to the count, is
  // rejected; the folder part must be the lower-case role name; a healthy index has no
  // search-status resource.
  const Case cases[] = {
      {"a loaded message", "mail.message:" + m1, "mail.message"},
      {"an upper-case form of a loaded id", "mail.message:" + upper, std::nullopt},
      {"a message that is not loaded", "mail.message:" + id(9).to_string(), std::nullopt},
      {"the last attachment", "mail.attachment:" + m1 + ":1", "mail.attachment"},
      {"an attachment index equal to the count", "mail.attachment:" + m1 + ":2", std::nullopt},
      {"an attachment index that is not a number", "mail.attachment:" + m1 + ":x", std::nullopt},
      {"a conversation of another folder", "mail.thread:archive:" + archived_key, "mail.thread"},
      {"a conversation under an unknown folder", "mail.thread:Archive:" + archived_key,
       std::nullopt},
      {"a conversation without a key", "mail.thread:archive:", std::nullopt},
      {"the search status of a healthy index", "mail.search-status", std::nullopt},
      {"a role folder from the tree", "mail.folder:junk", "mail.folder"},
      {"the accounts from the tree", "mail.accounts", "mail.account.collection"},
      {"nothing", "mail.nothing", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = a->resource_by_id(a.doc, c.id);
    // Presence is asserted first so a mismatch stops before `*c.expected_kind` is read; a found
    // resource must echo the requested id exactly.
    ASSERT_EQ(found.has_value(), c.expected_kind.has_value());
    if (found) {
      EXPECT_EQ(found->id, c.id);
      EXPECT_EQ(found->kind, *c.expected_kind);
    }
  }
  // The archived conversation takes its title from its message's subject and has message 2 as its
  // only child.
  const auto thread = a->resource_by_id(a.doc, "mail.thread:archive:" + archived_key);
  EXPECT_EQ(thread->title, "Quarterly report");
  EXPECT_EQ(child_ids(*thread), std::vector<std::string>{"mail.message:" + id(2).to_string()});
}

// Offset 0 with limit 10 yields only the root, with its nine actions and no children, and no
// continuation; a limit of 0 or an offset of 1 yields nothing.
TEST_F(ResourcesTest, TheFirstPageIsTheRootWithItsActionsOnly) {
  auto a = make_app(state_fixture::state_of({{1, 100}}, kMe), false);
  const auto page = a->state_snapshot(a.doc, 0, 10);
  ASSERT_EQ(page.resources.size(), 1u);
  EXPECT_EQ(page.resources[0].id, "mail.mailbox");
  EXPECT_EQ(page.resources[0].actions.size(), 9u);
  EXPECT_TRUE(page.resources[0].children.empty());
  EXPECT_TRUE(page.continuation.empty());
  EXPECT_FALSE(page.has_more);
  EXPECT_TRUE(a->state_snapshot(a.doc, 0, 0).resources.empty());
  EXPECT_TRUE(a->state_snapshot(a.doc, 1, 10).resources.empty());
}

// The lower-case query finds the subject "Quarterly report", and the hit's action targets that
// message's resource id.
TEST_F(ResourcesTest, TheSearchProviderFindsLoadedMessages) {
  auto state = state_fixture::state_of({}, kMe);
  state.store().upsert(with_attachments(1, 100, mail::FolderRole::Inbox, 0));
  auto a = make_app(std::move(state), false);
  const auto providers = a->create_search_provider();
  ASSERT_EQ(providers.size(), 1u);
  EXPECT_EQ(providers[0]->name(), "Mail");
  const auto hits = providers[0]->search_limited("quarterly", 10);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].action.resource, "mail.message:" + id(1).to_string());
}

// No status resource exists while the catalogue works; the check installed next makes every
// catalogue replacement refuse with "disk full".
TEST_F(ResourcesTest, AFailingSearchCatalogueShowsAsAStatusResourceAndLine) {
  auto a = make_app(state_fixture::state_of({{1, 100}}, kMe), false);
  EXPECT_EQ(a->resource_by_id(a.doc, "mail.search-status"), std::nullopt);
  a->search_index().catalog->set_replace_check(
      [](auto) -> std::expected<void, zelk_ui::search::provider::SearchCatalogError> {
        return std::unexpected(zelk_ui::search::provider::SearchCatalogError{
            zelk_ui::search::provider::SearchCatalogError::Kind::Refused, "disk full"});
      });
  // After the store changes, creating the provider still yields one provider, while the refused
  // replacement surfaces as a status line.
  a.write([](mail::MailState& s) { s.store().upsert(Msg{2, 200}.build()); });
  ASSERT_EQ(a->create_search_provider().size(), 1u);
  const auto line = a.status();
  ASSERT_TRUE(line.has_value());
  EXPECT_TRUE(line->starts_with("Mail search could not replace its catalogue: ")) << *line;

  // The failure also appears as the root's last child, a search-status resource without actions
  // that resolves by id with the same title.
  const auto tree = a->resources(a.doc);
  ASSERT_FALSE(tree.at(0).children.empty());
  const auto& last = tree[0].children.back();
  EXPECT_EQ(last.id, "mail.search-status");
  EXPECT_EQ(last.kind, "mail.search_status");
  EXPECT_TRUE(last.title.starts_with("Search index unavailable: ")) << last.title;
  EXPECT_TRUE(last.actions.empty());
  const auto resolved = a->resource_by_id(a.doc, "mail.search-status");
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(resolved->title, last.title);
}

// Nothing is pending at first; after marking the message present, the heads are recorded, and the
// read change makes those earlier heads the pending item, handed out once and then cleared.
TEST_F(ResourcesTest, TheBaselineHeadsAreHandedOverOnce) {
  auto a = make_app(state_fixture::state_of({{1, 100}}, kMe), false);
  EXPECT_EQ(a->take_pending_item(), std::nullopt);
  a.write([&](mail::MailState& s) { s.mark_present(a.doc, id(1)); });
  const auto before = a.doc.get_heads();
  a.write([&](mail::MailState& s) { s.set_read(a.doc, id(1), true); });
  EXPECT_EQ(a->take_pending_item(), before);
  EXPECT_EQ(a->take_pending_item(), std::nullopt);
}

}  // namespace
