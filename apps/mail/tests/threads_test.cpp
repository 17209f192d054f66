#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "records/message_id.hpp"
#include "records/subject.hpp"
#include "state/probe_index.hpp"
#include "store_fixture.hpp"

namespace {

using mail::FolderRole;
using mail::MailThread;
using store_fixture::Msg;
using store_fixture::store_of;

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

  std::vector<std::string> expected = {"newest@x"};
  expected.insert(expected.end(), inserted.begin(), inserted.end());
  expected.push_back("oldest@x");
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
    m.id.bytes[14] = static_cast<std::uint8_t>(i >> 8);
    m.id.bytes[15] = static_cast<std::uint8_t>(i);
    m.date = i;
    m.message_id = "<m" + std::to_string(i) + "@x>";
    if (i > 0) m.in_reply_to = "<m" + std::to_string(i - 1) + "@x>";
    store.upsert(std::move(m));
  }
  const auto threads = store.threads(FolderRole::Inbox);
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads[0].key, "m0@x");
  EXPECT_EQ(threads[0].ids.size(), static_cast<std::size_t>(kDepth));
}

// The grouping as defined, walked message by message: each message climbs its reply chain to a
// message without a parent in the view (keyed by the In-Reply-To it names, else its own
// Message-ID, else its id's text) or to the first message it meets twice (a cycle, keyed by that
// message's own key); conversations newest first, ties in the order the view meets them.
std::vector<MailThread> defined_threads(const mail::MailStore& store, FolderRole role) {
  const std::vector<const mail::MailMessage*> view = store.messages_in_folder(role);
  const std::size_t n = view.size();
  std::vector<std::optional<std::string>> own(n), reply(n);
  std::map<std::string, std::size_t> carrier;
  for (std::size_t i = 0; i < n; ++i) {
    own[i] = mail::strip_angle_brackets(view[i]->message_id);
    reply[i] = mail::strip_angle_brackets(view[i]->in_reply_to);
    if (own[i]) carrier[*own[i]] = i;
  }
  const auto own_key = [&](std::size_t i) { return own[i] ? *own[i] : view[i]->id.to_string(); };
  const auto key = [&](std::size_t i) {
    std::set<std::size_t> seen;
    for (std::size_t at = i;;) {
      if (!seen.insert(at).second) return own_key(at);
      const auto parent = reply[at] ? carrier.find(*reply[at]) : carrier.end();
      if (parent == carrier.end()) return reply[at] ? *reply[at] : own_key(at);
      at = parent->second;
    }
  };
  std::vector<std::pair<std::string, std::vector<const mail::MailMessage*>>> groups;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string k = key(i);
    auto it = std::ranges::find(groups, k, [](const auto& g) { return g.first; });
    if (it == groups.end()) it = groups.insert(groups.end(), {k, {}});
    it->second.push_back(view[i]);
  }
  for (auto& [k, members] : groups) {
    std::ranges::sort(members, [](const mail::MailMessage* a, const mail::MailMessage* b) {
      return a->date != b->date ? a->date < b->date : a->id.bytes < b->id.bytes;
    });
  }
  std::ranges::stable_sort(groups, std::ranges::greater{},
                           [](const auto& g) { return g.second.back()->date; });
  std::vector<MailThread> out;
  for (const auto& [k, members] : groups) {
    MailThread& t = out.emplace_back(MailThread{k, mail::thread_subject(*members.front()), {}});
    for (const mail::MailMessage* m : members) t.ids.push_back(m->id);
  }
  return out;
}

TEST(MailStoreThreads, GroupingAgreesWithItsDefinitionOnTangledMailboxes) {
  // Replies loaded before their parents, chains into other folders, reply cycles, shared and
  // missing Message-IDs, identifiers written with spaces or doubled brackets, and many equal dates.
  const FolderRole folders[] = {FolderRole::Inbox, FolderRole::Archive, FolderRole::Trash};
  for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    std::mt19937 rng(seed);
    const auto pick = [&](std::size_t below) {
      return std::uniform_int_distribution<std::size_t>(0, below - 1)(rng);
    };
    const auto written = [&](std::size_t k) -> std::optional<std::string> {
      const std::string core = "m" + std::to_string(k) + "@x";
      switch (pick(8)) {
        case 0:
          return std::nullopt;
        case 1:
          return " <" + core + "> ";
        case 2:
          return "<<" + core + ">>";
        case 3:
          return "<>";
        case 4:
          return core;
        default:
          return "<" + core + ">";
      }
    };
    mail::MailStore store{mail::StoredConfig{}};
    for (int i = 0; i < 300; ++i) {
      mail::MailMessage m;
      for (auto& b : m.id.bytes) b = static_cast<std::uint8_t>(pick(256));
      m.message_id = written(pick(220));
      if (pick(4) != 0) m.in_reply_to = written(pick(240));
      m.date = static_cast<std::int64_t>(pick(40));
      m.folder = folders[pick(std::size(folders))];
      m.starred = pick(3) == 0;
      m.subject = (pick(2) == 0 ? "Re: s" : "s") + std::to_string(pick(30));
      store.upsert(std::move(m));
    }
    for (const FolderRole role :
         {FolderRole::Inbox, FolderRole::Archive, FolderRole::Trash, FolderRole::Starred}) {
      const std::vector<MailThread> expected = defined_threads(store, role);
      EXPECT_EQ(store.threads(role), expected) << "seed " << seed;
      // Each member's shape, in the order of the conversations and their ids.
      const mail::MailStore::Conversations got = store.conversations(role);
      std::vector<std::uint64_t> shapes;
      for (const MailThread& t : expected) {
        for (const base::Uuid& id : t.ids) shapes.push_back(mail::thread_shape(*store.get(id)));
      }
      EXPECT_EQ(got.shapes, shapes) << "seed " << seed;
    }
  }
}

TEST(ProbeIndex, FindsEveryEntryAfterGrowingFromNothing) {
  // Seven hashes shared by 500 entries, placed one by one as the grouping places texts: every
  // entry stays findable across each doubling of the table, and nothing else is found.
  mail::ProbeIndex index;
  std::vector<int> values;
  const auto hash_of = [&](std::uint32_t entry) {
    return static_cast<std::size_t>(values[entry]) % 7 * 1021;
  };
  for (int value = 0; value < 500; ++value) {
    index.make_room(values.size(), hash_of);
    const std::size_t hash = static_cast<std::size_t>(value) % 7 * 1021;
    std::uint32_t& slot =
        index.slot(hash, [&](std::uint32_t entry) { return values[entry] == value; });
    ASSERT_EQ(slot, mail::ProbeIndex::kNone) << value;
    slot = static_cast<std::uint32_t>(values.size());
    values.push_back(value);
  }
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
  EXPECT_EQ(mail::ProbeIndex().find(3, [](std::uint32_t) { return true; }),
            mail::ProbeIndex::kNone);
}

}  // namespace
