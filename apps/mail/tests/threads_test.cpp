/*
 * Tests MailStore::threads, which groups a folder view into conversations by following each
 * In-Reply-To to a message in the same view with that Message-ID. It also tests the ProbeIndex
 * hash table. Hand-written cases fix the keys, subjects and member order; another test checks that
 * conversations whose newest dates tie keep the view's order on every call; and a 5000-message
 * chain must form one conversation. On random tangled mailboxes, threads and group_conversations
 * are compared against threads_reference::defined_threads. Results are compared as key, subject
 * and the last id byte, which the cases' small ids set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "records/message_id.hpp"
#include "records/subject.hpp"
#include "state/probe_index.hpp"
#include "store_fixture.hpp"
#include "threads_reference.hpp"

namespace {

using mail::FolderRole;
using mail::MailThread;
using store_fixture::Msg;
using store_fixture::store_of;

// ids holds the last byte of each member's id, in the conversation's order.
struct Expected {
  std::string key;
  std::string subject;
  std::vector<int> ids;
};

std::vector<Expected> summarize(const std::vector<MailThread>& threads) {
  std::vector<Expected> out;
  for (const MailThread& t : threads) {
    Expected e{t.key, t.subject, {}};
    for (const base::Uuid& id : t.ids) e.ids.push_back(id.bytes[15]);
    out.push_back(std::move(e));
  }
  return out;
}

// Builds one string per grouping, such as `[a@x "Plan": 1 2 3] `, so a mismatch prints both
// groupings side by side.
std::string describe(const std::vector<Expected>& threads) {
  std::string out;
  for (const Expected& e : threads) {
    out += "[" + e.key + " \"" + e.subject + "\":";
    for (int id : e.ids) out += " " + std::to_string(id);
    out += "] ";
  }
  return out;
}

TEST(MailStoreThreads, GroupsReplyChains) {
  const std::string no_id_key = store_fixture::id(9).to_string();
  struct Case {
    const char* name;
    std::vector<Msg> messages;
    std::vector<Expected> expected;
    FolderRole role = FolderRole::Inbox;
  };
  // Msg fields read id, date, folder, Message-ID, In-Reply-To, subject and an optional starred
  // flag. In the first case, message 3's " <b@x> " matches b@x once stripped, b leads to a, and a
  // names no parent, so the key is a@x; the subject is "Plan" with the reply prefixes removed. The
  // orphans order by date 10, 15, 20, which gives 1, 3, 2. In the cycle cases each climb stops at
  // the first message met twice and takes its own key: message 3 climbs 1, 2, 1 and joins a@x. The
  // Trash message is left out of the Starred view.
  const Case cases[] = {
      {"a reply chain joins its root, keyed by the root's Message-ID",
       {{1, 10, FolderRole::Inbox, "<a@x>", {}, "Plan"},
        {2, 20, FolderRole::Inbox, "<b@x>", "<a@x>", "Re: Plan"},
        {3, 30, FolderRole::Inbox, "<c@x>", " <b@x> ", "RE: re: Plan"}},
       {{"a@x", "Plan", {1, 2, 3}}}},
      {"orphan replies share the parent they name",
       {{1, 10, FolderRole::Inbox, "<r1@x>", "<gone@x>", "Re: Trip"},
        {2, 20, FolderRole::Inbox, "<r2@x>", "<gone@x>", "Fwd: Re: Trip"},
        {3, 15, FolderRole::Inbox, "<r3@x>", "<r1@x>", "Re: Trip"}},
       {{"gone@x", "Trip", {1, 3, 2}}}},
      {"a parent in another folder is not in the view",
       {{1, 10, FolderRole::Sent, "<a@x>", {}, "Q"},
        {2, 20, FolderRole::Inbox, "<b@x>", "<a@x>", "Re: Q"}},
       {{"a@x", "Q", {2}}}},
      {"a reply cycle makes two conversations, each under its own Message-ID",
       {{1, 10, FolderRole::Inbox, "<a@x>", "<b@x>", "A"},
        {2, 20, FolderRole::Inbox, "<b@x>", "<a@x>", "B"}},
       {{"b@x", "B", {2}}, {"a@x", "A", {1}}}},
      {"a reply into a cycle takes the key of the member it reaches",
       {{1, 10, FolderRole::Inbox, "<a@x>", "<b@x>", "A"},
        {2, 20, FolderRole::Inbox, "<b@x>", "<a@x>", "B"},
        {3, 30, FolderRole::Inbox, "<c@x>", "<a@x>", "C"}},
       {{"a@x", "A", {1, 3}}, {"b@x", "B", {2}}}},
      {"a message replying to itself",
       {{1, 10, FolderRole::Inbox, "<a@x>", "<a@x>", "Self"}},
       {{"a@x", "Self", {1}}}},
      {"neither Message-ID nor In-Reply-To: keyed by the id's text",
       {{9, 10, FolderRole::Inbox, {}, {}, "Alone"}},
       {{no_id_key, "Alone", {9}}}},
      {"empty brackets count as no Message-ID",
       {{9, 10, FolderRole::Inbox, "<>", "<<>>", "Blank"}},
       {{no_id_key, "Blank", {9}}}},
      {"a shared Message-ID resolves to the oldest carrier",
       {{1, 10, FolderRole::Inbox, "<d@x>", {}, "Old"},
        {2, 20, FolderRole::Inbox, "<d@x>", "<e@x>", "Copy"},
        {3, 30, FolderRole::Inbox, "<f@x>", "<d@x>", "Re: Old"}},
       {{"d@x", "Old", {1, 3}}, {"e@x", "Copy", {2}}}},
      {"equal dates within a conversation order by id bytes",
       {{5, 10, FolderRole::Inbox, "<a@x>", {}, "Root"},
        {2, 10, FolderRole::Inbox, "<b@x>", "<a@x>", "Re: Early bird"}},
       {{"a@x", "Early bird", {2, 5}}}},
      {"Starred view spans folders",
       {{1, 10, FolderRole::Archive, "<a@x>", {}, "S", true},
        {2, 20, FolderRole::Inbox, "<b@x>", "<a@x>", "Re: S", true},
        {3, 30, FolderRole::Trash, "<c@x>", "<a@x>", "Re: S", true}},
       {{"a@x", "S", {1, 2}}},
       FolderRole::Starred},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh store, so messages from one case never reach another.
    mail::MailStore store{mail::StoredConfig{}};
    for (const Msg& m : c.messages) store.upsert(m.build());
    EXPECT_EQ(describe(summarize(store.threads(c.role))), describe(c.expected)) << c.name;
  }
}

TEST(MailStoreThreads, TiesKeepTheOrderOfTheViewOnEveryCall) {
  // Many conversations whose newest messages share a date: hash order would scatter them.
  mail::MailStore store{mail::StoredConfig{}};
  std::vector<std::string> inserted;
  for (int i = 0; i < 60; ++i) {
    // 37 shares no factor with 60, so i from 0 to 59 gives 60 distinct keys in an order unlike
    // their sorted order (t0, t37, t14, ...).
    const std::string key = "t" + std::to_string((i * 37) % 60) + "@x";
    mail::MailMessage m = Msg{static_cast<std::uint8_t>(i), 100}.build();
    m.message_id = "<" + key + ">";
    store.upsert(m);
    inserted.push_back(key);
  }
  mail::MailMessage newer = Msg{200, 150}.build();
  newer.message_id = "<newest@x>";
  store.upsert(newer);
  mail::MailMessage older = Msg{201, 50}.build();
  older.message_id = "<oldest@x>";
  store.upsert(older);

  // Newest first, then the 60 tied conversations in the order they were inserted, then the oldest.
  std::vector<std::string> expected = {"newest@x"};
  expected.insert(expected.end(), inserted.begin(), inserted.end());
  expected.push_back("oldest@x");
  // The grouping is repeated three times to show that the tie order does not change from one call
  // to the next.
  for (int call = 0; call < 3; ++call) {
    std::vector<std::string> keys;
    for (const MailThread& t : store.threads(FolderRole::Inbox)) keys.push_back(t.key);
    EXPECT_EQ(keys, expected) << "call " << call;
  }
}

TEST(MailStoreThreads, ALongChainIsOneConversation) {
  mail::MailStore store{mail::StoredConfig{}};
  constexpr int kDepth = 5000;
  for (int i = 0; i < kDepth; ++i) {
    mail::MailMessage m;
    // Two id bytes keep all 5000 ids distinct, since i reaches 4999.
    m.id.bytes[14] = static_cast<std::uint8_t>(i >> 8);
    m.id.bytes[15] = static_cast<std::uint8_t>(i);
    m.date = i;
    m.message_id = "<m" + std::to_string(i) + "@x>";
    if (i > 0) m.in_reply_to = "<m" + std::to_string(i - 1) + "@x>";
    store.upsert(std::move(m));
  }
  // Each message replies to the one before it, so all of them climb to m0.
  const auto threads = store.threads(FolderRole::Inbox);
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads[0].key, "m0@x");
  EXPECT_EQ(threads[0].ids.size(), static_cast<std::size_t>(kDepth));
}

TEST(MailStoreThreads, GroupingAgreesWithItsDefinitionOnTangledMailboxes) {
  // Replies loaded before their parents, chains into other folders, reply cycles, shared and
  // missing Message-IDs, identifiers written with spaces or doubled brackets, and many equal dates.
  for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    threads_reference::TangledMail mail(seed);
    mail::MailStore store{mail::StoredConfig{}};
    // Each seed fills the store with 300 messages in a different order and mix.
    for (int i = 0; i < 300; ++i) store.upsert(mail.message());
    for (const FolderRole role :
         {FolderRole::Inbox, FolderRole::Archive, FolderRole::Trash, FolderRole::Starred}) {
      const std::vector<MailThread> expected = threads_reference::defined_threads(store, role);
      EXPECT_EQ(store.threads(role), expected) << "seed " << seed;
      // Where each member and each conversation stand in the view, and each message's identifiers.
      const std::vector<const mail::MailMessage*> view = store.messages_in_folder(role);
      const mail::GroupedView grouped = mail::group_conversations(view);
      // members lists each conversation's view positions in member order, one conversation after
      // another; first_met holds each conversation's smallest position, starting from view.size()
      // so that any real position is smaller.
      std::vector<std::uint32_t> members, first_met;
      for (const MailThread& t : expected) {
        std::uint32_t first = static_cast<std::uint32_t>(view.size());
        for (const base::Uuid& id : t.ids) {
          const auto at = static_cast<std::uint32_t>(
              std::ranges::find(view, id, &mail::MailMessage::id) - view.begin());
          members.push_back(at);
          first = std::min(first, at);
        }
        first_met.push_back(first);
      }
      EXPECT_EQ(grouped.members, members) << "seed " << seed;
      EXPECT_EQ(grouped.first_met, first_met) << "seed " << seed;
      ASSERT_EQ(grouped.identifiers.size(), view.size());
      // Identifier hashes computed during grouping must equal those of each message computed
      // alone.
      for (std::size_t i = 0; i < view.size(); ++i) {
        const mail::IdentifierHashes alone = mail::identifier_hashes(*view[i]);
        EXPECT_EQ(grouped.identifiers[i].own, alone.own) << "seed " << seed;
        EXPECT_EQ(grouped.identifiers[i].reply, alone.reply) << "seed " << seed;
      }
    }
  }
}

TEST(ProbeIndex, FindsEveryEntryAfterGrowingFromNothing) {
  // Seven hashes shared by 500 entries, placed one by one as the grouping places texts: every
  // entry stays findable across each doubling of the table, and nothing else is found.
  mail::ProbeIndex index;
  std::vector<int> values;
  // Only seven distinct hashes exist (0, 1021, ... 6126), so entries collide heavily and probing
  // must step past other values.
  const auto hash_of = [&](std::uint32_t entry) {
    return static_cast<std::size_t>(values[entry]) % 7 * 1021;
  };
  for (int value = 0; value < 500; ++value) {
    // make_room is called before every placement and rehashes the current entries through hash_of
    // as the table grows.
    index.make_room(values.size(), hash_of);
    const std::size_t hash = static_cast<std::size_t>(value) % 7 * 1021;
    // slot returns the matching slot or an empty one holding kNone; writing the entry's index into
    // it claims the slot.
    std::uint32_t& slot =
        index.slot(hash, [&](std::uint32_t entry) { return values[entry] == value; });
    ASSERT_EQ(slot, mail::ProbeIndex::kNone) << value;
    slot = static_cast<std::uint32_t>(values.size());
    values.push_back(value);
  }
  // Values 500 to 599 share hashes with stored entries, but the predicate rejects every stored
  // entry, so they must come back as kNone.
  for (int value = 0; value < 600; ++value) {
    const std::size_t hash = static_cast<std::size_t>(value) % 7 * 1021;
    const std::uint32_t found =
        index.find(hash, [&](std::uint32_t entry) { return values[entry] == value; });
    if (value < 500) {
      ASSERT_NE(found, mail::ProbeIndex::kNone) << value;
      EXPECT_EQ(values[found], value);
    } else {
      EXPECT_EQ(found, mail::ProbeIndex::kNone) << value;
    }
  }
  // An empty, default-constructed index finds nothing, even with a predicate that accepts
  // everything.
  EXPECT_EQ(mail::ProbeIndex().find(3, [](std::uint32_t) { return true; }),
            mail::ProbeIndex::kNone);
}

}  // namespace
