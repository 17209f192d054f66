/*
 * Tests the mail search index and provider built over a MailStore. Covered: the seven folder
 * entries plus one entry per message outside Trash, the query trimming and the 256-result cap,
 * which addresses open, and how rebuild_search_catalog follows store revisions. A Recorder hooks
 * the catalogue's replace check so tests can count replacements or refuse them. The seen helper
 * snapshots search results, opens and summaries, so an index rebuilt after a change can be
 * compared with one built fresh from the same store. The last test searches and opens on a second
 * thread while the index is rebuilt fifty times.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "sample/sample_mailbox.hpp"
#include "search_provider/mail_search_index.hpp"
#include "search_provider/mail_search_provider.hpp"

namespace {

using mail::FolderRole;
using mail::MailMessage;
using mail::MailStore;
using mail::search_provider::MailSearchIndex;
using mail::search_provider::MailSearchProvider;
namespace sp = zelk_ui::search::provider;

// Gives every message a fresh random v4 id, so repeated subjects still make distinct store
// entries; sender and body are fixed and the folder defaults to Inbox.
MailMessage message(std::string subject, FolderRole folder = FolderRole::Inbox) {
  MailMessage m;
  m.id = base::Uuid::new_v4();
  m.from = mail::Contact::make("Ana Ruiz", "ana@example.com");
  m.subject = std::move(subject);
  m.text_body = "body";
  m.folder = folder;
  return m;
}

// Reduces entries to their keys so a whole list compares in one EXPECT_EQ and a failure prints
// readable strings.
std::vector<std::string> keys(const std::vector<sp::SearchEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.key);
  return out;
}

// Same reduction for search results, used to tell two result pages apart.
std::vector<std::string> keys(const std::vector<sp::SearchResult>& results) {
  std::vector<std::string> out;
  for (const auto& r : results) out.push_back(r.key);
  return out;
}

// The order mail_search_entries is expected to emit folder entries in; an empty store yields
// exactly these seven.
const std::vector<std::string> kFolderKeys = {
    "mail.folder:inbox",   "mail.folder:starred", "mail.folder:sent", "mail.folder:drafts",
    "mail.folder:archive", "mail.folder:junk",    "mail.folder:trash"};

// Records what every replacement was handed, and refuses while `refuse` is set.
struct Recorder {
  // One key list per replacement attempt, appended before the refusal check, so refused attempts
  // are counted too.
  std::vector<std::vector<std::string>> replacements;
  // While set, the check returns a Refused error whose text rebuild_search_catalog is expected to
  // carry into its failure message.
  bool refuse = false;

  // The installed lambda captures this, so the Recorder must outlive every rebuild run on that
  // index.
  void attach(const MailSearchIndex& index) {
    index.catalog->set_replace_check([this](std::span<const sp::SearchEntry> entries)
                                         -> std::expected<void, sp::SearchCatalogError> {
      std::vector<std::string> k;
      for (const auto& e : entries) k.push_back(e.key);
      replacements.push_back(std::move(k));
      if (refuse)
        return std::unexpected(
            sp::SearchCatalogError{sp::SearchCatalogError::Kind::Refused, "disk full"});
      return {};
    });
  }
};

// An index built on a store records that store's revision, which later rebuilds compare against.
TEST(MailSearchIndex, EmptyStoreGivesExactlyTheSevenFolders) {
  const MailStore store(mail::StoredConfig{});
  const MailSearchIndex index(store);
  EXPECT_EQ(keys(mail::search_provider::mail_search_entries(store)), kFolderKeys);
  EXPECT_EQ(index.catalog->stats().entry_count, 7u);
  EXPECT_EQ(index.catalog->name(), "Mail");
  EXPECT_EQ(index.indexed_revision(), store.revision());
  const auto entries = mail::search_provider::mail_search_entries(store);
  // Entry 0 is Inbox and entry 6 is Trash, following kFolderKeys; folder entries open under their
  // own key with the action "open".
  EXPECT_EQ(entries[0].title, "Inbox");
  EXPECT_EQ(entries[0].text, "Inbox");
  EXPECT_EQ(entries[0].group, "Mail folders");
  EXPECT_EQ(entries[0].detail, "Mail folder");
  EXPECT_EQ(entries[0].icon, mail::folder_icon(FolderRole::Inbox));
  EXPECT_EQ(entries[6].icon, mail::folder_icon(FolderRole::Trash));
  EXPECT_EQ(entries[6].action, (sp::ActionAddress{"mail.folder:trash", "open"}));
}

TEST(MailSearchIndex, MessageEntriesCarryTheirFiveLines) {
  struct Case {
    const char* name;
    MailMessage message;
    std::string title;
    std::string detail;
    std::string text;
  };
  // A subject of spaces only: the title falls back to "(no subject)" while the text keeps the raw
  // spaces.
  MailMessage blank = message("   ");
  MailMessage bare = message("Invoice");
  // With an empty display name the address stands in as the detail and as the second text line.
  bare.from = mail::Contact::make("", "billing@example.com");
  MailMessage labelled = message(" Trip ");
  // Labels are joined with single spaces on the last text line; the title keeps the subject's
  // surrounding spaces untrimmed.
  labelled.labels = {"travel", "2026 plans"};
  // The text is five newline-joined lines: subject, sender name (or address when the name is
  // empty), address, body and labels; with no labels it ends in a newline.
  const Case cases[] = {
      {"blank subject", blank, "(no subject)", "Ana Ruiz",
       "   \nAna Ruiz\nana@example.com\nbody\n"},
      {"sender without a name", bare, "Invoice", "billing@example.com",
       "Invoice\nbilling@example.com\nbilling@example.com\nbody\n"},
      {"two labels", labelled, " Trip ", "Ana Ruiz",
       " Trip \nAna Ruiz\nana@example.com\nbody\ntravel 2026 plans"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MailStore store(mail::StoredConfig{});
    store.upsert(c.message);
    const auto entries = mail::search_provider::mail_search_entries(store);
    // The seven folder entries come first, so the single message always lands at index 7.
    ASSERT_EQ(entries.size(), 8u);
    const sp::SearchEntry& e = entries[7];
    EXPECT_EQ(e.key, "mail.message:" + c.message.id.to_string());
    EXPECT_EQ(e.action, (sp::ActionAddress{e.key, "open"}));
    EXPECT_EQ(e.title, c.title);
    EXPECT_EQ(e.detail, c.detail);
    EXPECT_EQ(e.text, c.text);
    EXPECT_EQ(e.group, "Mail");
    EXPECT_EQ(e.icon, 83);
  }
}

TEST(MailSearchIndex, TrashIsLeftOutUntilAMessageLeavesIt) {
  MailStore store = mail::sample::build_sample_mailbox();
  // The first sample message goes to Trash before indexing, so it is left out of the index built
  // next.
  const MailMessage gone = *store.get(store.order().at(0));
  store.set_folder(gone.id, FolderRole::Trash);
  const MailSearchIndex index(store);
  const MailSearchProvider provider(index);
  // The second member is the entry count: seven folders plus the fourteen sample messages outside
  // Trash.
  EXPECT_EQ(provider.stats(), (std::pair<std::size_t, std::size_t>{1, 7 + 14}));
  const sp::ActionAddress address{"mail.message:" + gone.id.to_string(), "open"};
  // A message in Trash neither opens nor shows up in results, though the store still holds it.
  EXPECT_FALSE(provider.open(address));
  for (const auto& r : provider.search("Spatial")) EXPECT_NE(r.key, address.resource);

  // Moving it back changes the store, so the rebuild replaces the catalogue and the count grows
  // from 21 to 22.
  store.set_folder(gone.id, FolderRole::Inbox);
  EXPECT_EQ(rebuild_search_catalog(index, store), std::nullopt);
  EXPECT_EQ(provider.stats().second, 7u + 15u);
  const auto opened = provider.open(address);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->id, address.resource);
  EXPECT_EQ(opened->title, "★ Spatial index rollout plan");
}

TEST(MailSearchProvider, QueriesAreTrimmedAndCappedAt256) {
  MailStore store(mail::StoredConfig{});
  // 300 matching messages, more than the 256 cap, so the cap rather than the store size bounds
  // every result list.
  for (int n = 0; n < 300; ++n) store.upsert(message("Report " + std::to_string(n)));
  const MailSearchIndex index(store);
  const MailSearchProvider provider(index);
  struct Case {
    const char* name;
    std::string text;
    std::size_t limit;
    std::size_t expected;
  };
  // Text is trimmed before matching: blank text gives nothing, and a zero limit gives nothing even
  // for a matching query.
  const Case cases[] = {
      {"blank text", "   ", 10, 0},
      {"zero limit", "report", 0, 0},
      {"small limit", "  report ", 5, 5},
      {"limit of 1000 served as 256", "report", 1'000, 256},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(provider.search_limited(c.text, c.limit).size(), c.expected) << c.name;
  }
  // search without an explicit limit is served at the same 256 cap.
  EXPECT_EQ(provider.search("report").size(), 256u);
  EXPECT_TRUE(provider.search("").empty());
  EXPECT_EQ(provider.name(), "Mail");

  // query_page caps its page at 256 even when asked for 1000, and its total never exceeds that
  // cap.
  const sp::SearchPage first = provider.query_page(" report ", std::nullopt, 1'000, 1'000);
  EXPECT_EQ(first.results.size(), 256u);
  EXPECT_LE(first.total, 256u);
  // A 100-result page out of more matches returns a next cursor tied to the current catalogue;
  // passing it back yields a different 100.
  const sp::SearchPage small = provider.query_page("report", std::nullopt, 100, 1'000);
  EXPECT_EQ(small.results.size(), 100u);
  ASSERT_TRUE(small.next);
  EXPECT_TRUE(provider.cursor_is_current(*small.next));
  const sp::SearchPage second = provider.query_page("report", small.next, 100, 1'000);
  EXPECT_EQ(second.results.size(), 100u);
  EXPECT_NE(keys(second.results), keys(small.results));
  EXPECT_TRUE(provider.query_page(" ", std::nullopt, 10, 10).results.empty());
}

TEST(MailSearchProvider, OpenAnswersOnlyOpenOfLoadedMessagesAndRoleFolders) {
  MailStore store(mail::StoredConfig{});
  const MailMessage m = message("Lunch");
  store.upsert(m);
  const MailSearchIndex index(store);
  const MailSearchProvider provider(index);
  const std::string message_key = "mail.message:" + m.id.to_string();
  struct Case {
    const char* name;
    sp::ActionAddress address;
    std::optional<std::string> opened;
  };
  // Only the "open" action is answered; folder keys must be the lower-case role names; an id with
  // its letters upper-cased no longer matches; thread keys are not opened.
  const Case cases[] = {
      {"a message", {message_key, "open"}, message_key},
      {"a role folder", {"mail.folder:junk", "open"}, "mail.folder:junk"},
      {"another action", {message_key, "reply"}, std::nullopt},
      {"a user folder id", {"mail.folder:f-1", "open"}, std::nullopt},
      {"a role key in other case", {"mail.folder:Inbox", "open"}, std::nullopt},
      {"an unknown message",
       {"mail.message:" + base::Uuid::new_v4().to_string(), "open"},
       std::nullopt},
      {"an upper-case message id",
       {"mail.message:" +
            [&] {
              std::string s = m.id.to_string();
              for (char& ch : s) ch = static_cast<char>(std::toupper(ch));
              return s;
            }(),
        "open"},
       std::nullopt},
      {"a conversation", {"mail.thread:inbox:x", "open"}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto opened = provider.open(c.address);
    ASSERT_EQ(opened.has_value(), c.opened.has_value()) << c.name;
    if (opened) {
      EXPECT_EQ(opened->id, *c.opened) << c.name;
    }
  }
  // An opened folder lists no children and offers exactly one action.
  const auto drafts = provider.open({"mail.folder:drafts", "open"});
  ASSERT_TRUE(drafts);
  EXPECT_TRUE(drafts->children.empty());
  EXPECT_EQ(drafts->actions.size(), 1u);
}

// open answers from the summary captured at the last rebuild, not from the live store, so marking
// read shows only after a rebuild.
TEST(MailSearchProvider, OpenedMessagesShowTheStateOfTheLastRebuild) {
  MailStore store(mail::StoredConfig{});
  const MailMessage m = message("Lunch");
  store.upsert(m);
  const MailSearchIndex index(store);
  const MailSearchProvider provider(index);
  store.set_read(m.id, true);
  const sp::ActionAddress address{"mail.message:" + m.id.to_string(), "open"};
  // Returns the title of the "read" action, which names the toggle the message offers next.
  auto title_of_read = [&] {
    const auto r = provider.open(address);
    for (const auto& a : r->actions) {
      if (a.id == "read") return a.title;
    }
    return std::string();
  };
  EXPECT_EQ(title_of_read(), "Mark read");
  ASSERT_EQ(rebuild_search_catalog(index, store), std::nullopt);
  EXPECT_EQ(title_of_read(), "Mark unread");
}

TEST(MailSearchProvider, AnOpenedMessageShowsItsLabelsAndAttachments) {
  struct Case {
    const char* name;
    std::vector<std::string> labels;
    std::vector<mail::MailAttachment> attachments;
  };
  const Case cases[] = {
      {"neither", {}, {}},
      {"labels", {"travel", "2026 plans"}, {}},
      {"an attachment", {}, {mail::MailAttachment::declared("plan.pdf", "application/pdf", 900)}},
      {"both",
       {"work"},
       {mail::MailAttachment::declared("a.txt", "text/plain", 3),
        mail::MailAttachment::declared("b.png", "image/png", 40)}},
  };
  MailStore store(mail::StoredConfig{});
  std::vector<MailMessage> messages;
  for (const Case& c : cases) {
    MailMessage m = message(c.name);
    m.labels = c.labels;
    m.attachments = c.attachments;
    // Every message is starred, so the starred flag is compared as true in each case.
    m.starred = true;
    store.upsert(m);
    messages.push_back(std::move(m));
  }
  const MailSearchIndex index(store);
  for (const MailMessage& m : messages) {
    SCOPED_TRACE(m.subject);
    // summary is called with the address index's lock held shared for the whole call.
    const std::shared_lock read(index.addresses->lock);
    const auto opened = index.addresses->summary(m.id.to_string());
    ASSERT_TRUE(opened);
    // The expected values come from from_message, so the index must keep what that builder would
    // produce for the same message.
    const auto expected = mail::action_catalog::MessageSummary::from_message(m);
    EXPECT_EQ(opened->subject, expected.subject);
    EXPECT_EQ(opened->labels, expected.labels);
    EXPECT_EQ(opened->attachments, expected.attachments);
    EXPECT_EQ(opened->starred, expected.starred);
  }
}

TEST(MailSearchRebuild, SkipsAnUnchangedStoreAndRetriesAFailedReplace) {
  MailStore store(mail::StoredConfig{});
  store.upsert(message("First"));
  const MailSearchIndex index(store);
  const MailSearchProvider provider(index);
  Recorder recorder;
  recorder.attach(index);

  // The store has not changed since the index was built, so the rebuild succeeds without calling
  // the replace check at all.
  EXPECT_EQ(rebuild_search_catalog(index, store), std::nullopt);
  EXPECT_TRUE(recorder.replacements.empty()) << "an unchanged store is not indexed again";

  const MailMessage second = message("Second");
  store.upsert(second);
  recorder.refuse = true;
  const auto failed = rebuild_search_catalog(index, store);
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->starts_with("Mail search could not replace its catalogue: ")) << *failed;
  EXPECT_NE(failed->find("disk full"), std::string::npos) << *failed;
  EXPECT_EQ(index.status_error(), failed);
  // A refused replace leaves indexed_revision behind the store; that gap is what makes the next
  // rebuild try again.
  EXPECT_NE(index.indexed_revision(), store.revision());
  // The previous catalogue and address index stay.
  EXPECT_EQ(provider.stats().second, 8u);
  EXPECT_FALSE(provider.open({"mail.message:" + second.id.to_string(), "open"}));

  recorder.refuse = false;
  EXPECT_EQ(rebuild_search_catalog(index, store), std::nullopt);
  // Two attempts are recorded, the refused one and this one, although the store did not change
  // between them.
  EXPECT_EQ(recorder.replacements.size(), 2u) << "the unchanged store is tried again";
  EXPECT_EQ(index.status_error(), std::nullopt);
  EXPECT_EQ(index.indexed_revision(), store.revision());
  // Eight becomes nine: seven folders, the first message and the second.
  EXPECT_EQ(provider.stats().second, 9u);
  EXPECT_TRUE(provider.open({"mail.message:" + second.id.to_string(), "open"}));
}

// What the search shows: the results of a few queries, whether each message opens, and the
// summary opening it is built from.
struct Seen {
  // One result list per query, in the fixed query order used by seen.
  std::vector<std::vector<sp::SearchResult>> results;
  std::vector<bool> opens;
  // Entries stay empty where an id is no longer indexed, so missing summaries are compared too.
  std::vector<std::optional<mail::action_catalog::MessageSummary>> opened;
  std::size_t entries = 0;
  // The defaulted equality compares every member, so any difference in results, opens, summaries
  // or count fails the comparison.
  bool operator==(const Seen&) const = default;
};

// Snapshots an index through a fresh provider; the ids may include messages that left the store or
// sit in Trash, so false opens count as well.
Seen seen(const MailSearchIndex& index, const std::vector<base::Uuid>& ids) {
  const MailSearchProvider provider(index);
  Seen out;
  for (const char* query : {"lunch", "plan", "ana", "work", "inbox", "budget"}) {
    out.results.push_back(provider.search(query));
  }
  for (const base::Uuid& id : ids) {
    out.opens.push_back(provider.open({"mail.message:" + id.to_string(), "open"}).has_value());
    out.opened.push_back(index.addresses->summary(id.to_string()));
  }
  out.entries = provider.stats().second;
  return out;
}

// Each case builds an index, changes the store one way, rebuilds, and expects the result to match
// an index built from scratch on the changed store.
TEST(MailSearchRebuild, AfterAChangeTheIndexShowsWhatAFullRebuildWould) {
  const MailMessage lunch = message("Lunch");
  const MailMessage plan = message("Plan");
  // Starts in Trash so the case that moves it out has a message to bring back into the index.
  const MailMessage old = message("Budget", FolderRole::Trash);
  struct Case {
    const char* name;
    std::function<void(MailStore&)> change;
  };
  const Case cases[] = {
      {"flag change", [&](MailStore& s) { s.set_read(lunch.id, true); }},
      {"star", [&](MailStore& s) { s.toggle_starred(plan.id); }},
      {"moved to Trash", [&](MailStore& s) { s.set_folder(plan.id, FolderRole::Trash); }},
      {"moved out of Trash", [&](MailStore& s) { s.set_folder(old.id, FolderRole::Archive); }},
      {"labels from the document",
       [&](MailStore& s) {
         MailMessage m = *s.get(lunch.id);
         m.labels = {"work"};
         s.upsert(std::move(m));
       }},
      {"sync merge replaces and adds",
       [&](MailStore& s) {
         MailMessage m = *s.get(plan.id);
         m.subject = "Budget plan";
         s.upsert(std::move(m));
         s.upsert(message("Plan B"));
       }},
      {"removed", [&](MailStore& s) { s.remove(lunch.id); }},
      {"another account's store", [&](MailStore& s) { s = MailStore(mail::StoredConfig{}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MailStore store(mail::StoredConfig{});
    for (const MailMessage& m : {lunch, plan, old}) store.upsert(m);
    const MailSearchIndex index(store);
    c.change(store);
    ASSERT_EQ(rebuild_search_catalog(index, store), std::nullopt);
    EXPECT_EQ(index.indexed_revision(), store.revision());
    std::vector<base::Uuid> ids = {lunch.id, plan.id, old.id};
    // Adds the ids the changed store holds, which covers messages a case adds, such as the second
    // plan.
    for (const base::Uuid& id : store.order()) ids.push_back(id);
    EXPECT_EQ(seen(index, ids), seen(MailSearchIndex(store), ids));
  }
}

// Revisions are compared across stores: an older one is ignored without an error and without
// touching the catalogue.
TEST(MailSearchRebuild, AnOlderStoreNeverReplacesANewerIndex) {
  MailStore older(mail::StoredConfig{});
  older.upsert(message("Old"));
  MailStore newer(mail::StoredConfig{});
  newer.upsert(message("New"));
  newer.upsert(message("Newer"));
  ASSERT_LT(older.revision(), newer.revision());
  const MailSearchIndex index(newer);
  Recorder recorder;
  recorder.attach(index);
  EXPECT_EQ(rebuild_search_catalog(index, older), std::nullopt);
  EXPECT_TRUE(recorder.replacements.empty());
  EXPECT_EQ(index.indexed_revision(), newer.revision());
  // Nine entries: seven folders and the newer store's two messages.
  EXPECT_EQ(index.catalog->stats().entry_count, 9u);
}

TEST(MailSearchProvider, SearchesAndOpensWhileTheIndexIsRebuilt) {
  MailStore store = mail::sample::build_sample_mailbox();
  const MailSearchIndex index(store);
  const auto provider = std::make_shared<MailSearchProvider>(index);
  const std::string key = "mail.message:" + store.order().front().to_string();
  std::atomic<bool> stop = false;
  std::atomic<int> misses = 0;
  // The reader counts every search or open that comes back empty; each rebuild must swap the
  // catalogue so no reader ever sees a gap.
  std::jthread reader([&] {
    while (!stop) {
      if (provider->search("Spatial").empty()) ++misses;
      if (!provider->open({key, "open"})) ++misses;
    }
  });
  for (int n = 0; n < 50; ++n) {
    // Flipping the read flag changes the store every round, so every iteration really replaces the
    // catalogue.
    store.set_read(store.order().front(), n % 2 == 0);
    ASSERT_EQ(rebuild_search_catalog(index, store), std::nullopt);
  }
  stop = true;
  // Joined before misses is read, so the count includes every pass the reader made.
  reader.join();
  EXPECT_EQ(misses, 0);
}

}  // namespace
