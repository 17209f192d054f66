/*
 * Checks MailStore through its public calls and the folder keys it is filed under. The store is
 * expected to keep insertion order through replacement and removal, and to give each change a
 * revision above any revision handed out before. Each changed id is logged for changed_since,
 * which refuses revisions it never issued or can no longer reach. Per-folder views, places and
 * cached counts are compared with values recomputed after every kind of change. Search is checked
 * for trimming, Unicode lowercasing, scan and result limits, and for agreeing with a plain
 * lowercase-and-find.
 */
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/unicode.hpp"
#include "records/folder_role.hpp"
#include "store_fixture.hpp"

namespace {

using mail::FolderRole;
using mail::MailMessage;
using mail::MailStore;
using mail::SearchFolder;
using store_fixture::id;
using store_fixture::Msg;
using store_fixture::store_of;

// Turns a result list into the id(n) numbers the fixture assigned, so expectations read as short
// integer lists.
std::vector<int> numbers(const std::vector<const MailMessage*>& messages) {
  std::vector<int> out;
  for (const MailMessage* m : messages) out.push_back(m->id.bytes[15]);
  return out;
}

TEST(FolderRole, KeysParseExactly) {
  for (FolderRole role : mail::kAllFolderRoles) {
    EXPECT_EQ(mail::parse_folder_role(mail::folder_key(role)), role);
  }
  // Parsing is exact: no trimming and no case folding, and an empty or unknown key gives nullopt.
  for (const char* text : {"Inbox", " inbox", "inbox ", "INBOX", "", "spam"}) {
    EXPECT_EQ(mail::parse_folder_role(text), std::nullopt) << text;
  }
  // Starred maps to INBOX on the server.
  EXPECT_EQ(mail::folder_server_mailbox(FolderRole::Starred), "INBOX");
}

// b is built after a and starts higher. Every changing step must then lift a above b, so a change
// in one store takes a revision above any another store already holds.
TEST(MailStore, RevisionsAreUniqueAndIncreasing) {
  MailStore a{mail::StoredConfig{}};
  MailStore b{mail::StoredConfig{}};
  EXPECT_LT(a.revision(), b.revision());
  a.upsert(Msg{1, 10}.build());
  a.upsert(Msg{2, 20, FolderRole::Trash}.build());

  struct Case {
    const char* name;
    std::function<void(MailStore&)> change;
    bool takes_revision;
  };
  // The cases run in order on one store and build on each other. The star is toggled on before it
  // is toggled off. Message 1 goes to Trash on its first delete, and message 2 was filed in Trash
  // when it was set up.
  const Case cases[] = {
      {"upsert of a loaded id",
       [](MailStore& s) {
         s.upsert(Msg{1, 11}.build());
       },
       true},
      {"upsert of a new id",
       [](MailStore& s) {
         s.upsert(Msg{3, 5}.build());
       },
       true},
      {"read to its current value", [](MailStore& s) { s.set_read(id(1), false); }, false},
      {"read changed", [](MailStore& s) { s.set_read(id(1), true); }, true},
      {"folder to its current value", [](MailStore& s) { s.set_folder(id(1), FolderRole::Inbox); },
       false},
      {"folder changed", [](MailStore& s) { s.set_folder(id(1), FolderRole::Archive); }, true},
      {"star toggled on", [](MailStore& s) { EXPECT_TRUE(s.toggle_starred(id(1))); }, true},
      {"star toggled off", [](MailStore& s) { EXPECT_FALSE(s.toggle_starred(id(1))); }, true},
      {"toggle of an unloaded id", [](MailStore& s) { EXPECT_FALSE(s.toggle_starred(id(9))); },
       false},
      {"read of an unloaded id", [](MailStore& s) { s.set_read(id(9), true); }, false},
      {"folder of an unloaded id", [](MailStore& s) { s.set_folder(id(9), FolderRole::Junk); },
       false},
      {"remove of an unloaded id", [](MailStore& s) { s.remove(id(9)); }, false},
      {"delete of an unloaded id", [](MailStore& s) { s.delete_message(id(9)); }, false},
      {"delete moves to Trash", [](MailStore& s) { s.delete_message(id(1)); }, true},
      {"delete in Trash removes", [](MailStore& s) { s.delete_message(id(2)); }, true},
  };
  std::uint64_t last = a.revision();
  for (const Case& c : cases) {
    c.change(a);
    if (c.takes_revision) {
      EXPECT_GT(a.revision(), last) << c.name;
      EXPECT_GT(a.revision(), b.revision()) << c.name;
    } else {
      EXPECT_EQ(a.revision(), last) << c.name;
    }
    // Each case is compared with the revision the case before left, so a step that changes nothing
    // must leave it untouched.
    last = a.revision();
  }
  EXPECT_EQ(a.get(id(1))->folder, FolderRole::Trash);
  EXPECT_EQ(a.get(id(2)), nullptr);
  // Message 3 is appended after 1, and 2 is gone from both the order and the lookup.
  EXPECT_EQ(a.order(), (std::vector<base::Uuid>{id(1), id(3)}));
}

TEST(MailStore, ReplacingKeepsThePlaceAndRemovingDropsIt) {
  auto store = store_of({{1, 10}, {2, 20}, {3, 30}});
  MailMessage replacement = Msg{1, 40}.build();
  replacement.subject = "new";
  // The replacement has a later date, 40, yet keeps message 1's place, so order follows insertion,
  // not date.
  store.upsert(replacement);
  EXPECT_EQ(store.order(), (std::vector<base::Uuid>{id(1), id(2), id(3)}));
  EXPECT_EQ(store.get(id(1))->subject, "new");
  store.remove(id(2));
  EXPECT_EQ(store.order(), (std::vector<base::Uuid>{id(1), id(3)}));
  EXPECT_EQ(store.size(), 2u);
  // An id read from the store itself names the same message after the removal starts.
  const auto before = store.revision();
  // front() refers into the vector this removal edits. The result shows the id is read before the
  // vector shifts: message 1 goes and 3 stays.
  store.remove(store.order().front());
  EXPECT_EQ(store.order(), (std::vector<base::Uuid>{id(3)}));
  EXPECT_EQ(store.get(id(3))->id, id(3));
  // Only the removed id is logged since before; nothing else moved in the log.
  EXPECT_EQ(store.changed_since(before), std::vector<base::Uuid>{id(1)});
}

TEST(MailStore, RemovingManyKeepsTheRestInOrderAndCountsEachOnce) {
  struct Case {
    const char* name;
    std::vector<base::Uuid> removed;
    std::vector<base::Uuid> expected;
  };
  const Case cases[] = {
      {"in any order", {id(5), id(1), id(3)}, {id(2), id(4)}},
      {"named twice", {id(2), id(2)}, {id(1), id(3), id(4), id(5)}},
      {"with one not loaded", {id(9), id(4)}, {id(1), id(2), id(3), id(5)}},
      {"all of them", {id(1), id(2), id(3), id(4), id(5)}, {}},
      {"none", {}, {id(1), id(2), id(3), id(4), id(5)}},
  };
  // A fresh store of five Inbox messages per case, so the Inbox count must match what is left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = store_of({{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}});
    const std::uint64_t before = store.revision();
    store.remove_all(c.removed);
    EXPECT_EQ(store.order(), c.expected);
    EXPECT_EQ(store.message_count(FolderRole::Inbox), c.expected.size());
    // One entry per message actually removed. "named twice" and "with one not loaded" each remove
    // one, so 5 minus 4 leaves 1 entry.
    const std::size_t gone = 5 - c.expected.size();
    EXPECT_EQ(store.changed_since(before)->size(), gone);
  }
  // The store's own ids, which closing the gaps moves.
  auto store = store_of({{1, 10}, {2, 20}, {3, 30}});
  // The span views the first two elements of the very vector remove_all shrinks. Both 1 and 2 must
  // still go.
  store.remove_all(std::span(store.order()).first(2));
  EXPECT_EQ(store.order(), std::vector<base::Uuid>{id(3)});
}

// Where a message stands is read from its place: it follows insertions at the front, in the middle
// and at the end, removals, and the renumbering when the places between two neighbours run out.
TEST(MailStore, PositionFollowsTheOrderThroughEveryChange) {
  auto store = store_of({});
  const auto expect_positions = [&](const std::string& where) {
    for (std::size_t i = 0; i < store.order().size(); ++i) {
      ASSERT_EQ(store.position(store.order()[i]), i) << where;
    }
    // Ids run from 1 to 80, so id 250 never enters and must have no position.
    EXPECT_EQ(store.position(id(250)), std::nullopt) << where;
  };
  for (std::uint8_t n = 1; n <= 80; ++n) {
    // Always between the first two: the places there run out after a few dozen halvings.
    store.reinsert(Msg{n, n}.build(), n % 3 == 0 ? 1 : (n % 3 == 1 ? 0 : store.size()));
    expect_positions("after inserting " + std::to_string(n));
  }
  // Removes 1, 8, 15 and so on up to 78: twelve removals, with every position checked after each.
  for (std::uint8_t n = 1; n <= 80; n += 7) {
    store.remove(id(n));
    expect_positions("after removing " + std::to_string(n));
  }
}

TEST(MailStore, ReinsertPutsAMessageBackAtItsPlace) {
  struct Case {
    const char* name;
    std::uint8_t n;
    std::size_t position;
    std::vector<base::Uuid> expected;
  };
  const Case cases[] = {
      {"first", 4, 0, {id(4), id(1), id(2), id(3)}},
      {"middle", 4, 2, {id(1), id(2), id(4), id(3)}},
      {"past the end", 4, 99, {id(1), id(2), id(3), id(4)}},
      {"loaded stays in place", 2, 0, {id(1), id(2), id(3)}},
  };
  // A new id lands at the given index, or at the end when the index is past it. An id already
  // loaded keeps its place, yet its content is replaced and the revision moves.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = store_of({{1, 10}, {2, 20}, {3, 30}});
    const std::uint64_t revision = store.revision();
    MailMessage message = Msg{c.n, 50}.build();
    message.subject = "back";
    store.reinsert(message, c.position);
    EXPECT_EQ(store.order(), c.expected);
    EXPECT_EQ(store.get(id(c.n))->subject, "back");
    EXPECT_NE(store.revision(), revision);
  }
}

TEST(MailStore, FolderViewsAndCounts) {
  auto store = store_of({
      {1, 10, FolderRole::Archive, {}, {}, "", /*starred=*/true},
      {2, 20, FolderRole::Trash, {}, {}, "", /*starred=*/true},
      {3, 30, FolderRole::Inbox, {}, {}, "", /*starred=*/false, /*read=*/true},
      {4, 30, FolderRole::Inbox, {}, {}, "", /*starred=*/true},
      {5, 30, FolderRole::Inbox},
      {6, 5, FolderRole::Starred, {}, {}, "", /*starred=*/false},
      {7, 6, FolderRole::Starred, {}, {}, "", /*starred=*/true},
  });
  struct Case {
    FolderRole role;
    std::vector<int> view;
    std::size_t unread;
  };
  // A view lists newest first, with equal dates in insertion order. Starred holds starred messages
  // outside Trash, so message 2 in Trash and message 6, filed in Starred but unstarred, are left
  // out.
  const Case cases[] = {
      {FolderRole::Inbox, {3, 4, 5}, 2},  // equal dates keep insertion order
      {FolderRole::Starred, {4, 1, 7}, 3}, {FolderRole::Archive, {1}, 1},
      {FolderRole::Trash, {2}, 1},         {FolderRole::Sent, {}, 0},
  };
  // One call gives every folder's list, indexed by role, with each message's place, and each place
  // must equal what place() returns for that id.
  const auto every_folder = store.placed_in_every_folder();
  for (const Case& c : cases) {
    const auto name = mail::folder_key(c.role);
    EXPECT_EQ(numbers(store.messages_in_folder(c.role)), c.view) << name;
    std::vector<const mail::MailMessage*> in_one_pass;
    for (const auto& placed : every_folder[static_cast<std::size_t>(c.role)]) {
      EXPECT_EQ(store.place(placed.message->id), placed.place) << name;
      in_one_pass.push_back(placed.message);
    }
    EXPECT_EQ(numbers(in_one_pass), c.view) << name;
    EXPECT_EQ(store.message_count(c.role), c.view.size()) << name;
    EXPECT_EQ(store.unread_count(c.role), c.unread) << name;
  }
}

TEST(MailStore, CountsFollowEveryKindOfChange) {
  // Counts are kept as the store changes; after each step they must equal a count of the views.
  auto store = store_of({{1, 1, FolderRole::Inbox}, {2, 2, FolderRole::Archive, {}, {}, "", true}});
  // Each step changes a different field. Message 1 goes from Inbox, read, to starred, to Trash, to
  // Sent starred by upsert. Message 2 goes to Trash and then out, comes back filed in Starred, is
  // starred, and the last step removes an unloaded id, which must change no count.
  const std::function<void(MailStore&)> steps[] = {
      [](MailStore& s) { s.set_read(id(1), true); },
      [](MailStore& s) { s.toggle_starred(id(1)); },
      [](MailStore& s) { s.set_folder(id(1), FolderRole::Trash); },  // leaves Starred
      [](MailStore& s) {
        s.upsert(Msg{1, 1, FolderRole::Sent, {}, {}, "", true}.build());
      },
      [](MailStore& s) { s.delete_message(id(2)); },
      [](MailStore& s) { s.delete_message(id(2)); },  // removes it from Trash
      [](MailStore& s) {
        s.reinsert(Msg{2, 2, FolderRole::Starred}.build(), 0);
      },
      [](MailStore& s) { s.toggle_starred(id(2)); },
      [](MailStore& s) { s.remove(id(1)); },
      [](MailStore& s) { s.remove(id(9)); },
  };
  for (std::size_t step = 0; step < std::size(steps); ++step) {
    steps[step](store);
    for (const FolderRole role : mail::kAllFolderRoles) {
      const auto view = store.messages_in_folder(role);
      const auto unread =
          std::ranges::count_if(view, [](const MailMessage* m) { return !m->read; });
      // The cached counts must equal counts taken from the view itself, for every role after every
      // step.
      EXPECT_EQ(store.message_count(role), view.size()) << step << mail::folder_key(role);
      EXPECT_EQ(store.unread_count(role), static_cast<std::size_t>(unread))
          << step << mail::folder_key(role);
    }
  }
}

TEST(MailStore, ChangedSinceNamesEachChangedIdOnce) {
  auto store = store_of({{1}, {2}, {3}});
  const auto start = store.revision();
  store.set_read(id(1), true);
  store.set_read(id(1), true);  // no change, no entry
  store.remove(id(2));
  store.toggle_starred(id(1));
  store.upsert(Msg{4}.build());
  // Message 1 changed twice yet appears once. The second set_read changed nothing and adds no
  // entry.
  EXPECT_EQ(store.changed_since(start), (std::vector<base::Uuid>{id(1), id(2), id(4)}));
  EXPECT_EQ(store.changed_since(store.revision()), std::vector<base::Uuid>{});

  // Revisions this store never had, or had too long ago, are not answered.
  const MailStore other = store_of({{1}});
  // The other store's revision was never issued by this store, and start plus a million is ahead
  // of it, so neither is answered.
  EXPECT_EQ(store.changed_since(other.revision()), std::nullopt);
  EXPECT_EQ(store.changed_since(start + 1'000'000), std::nullopt);
  // Twenty thousand changes push start out of the log's reach. Combined with the 4,000 below, the
  // log reaches at least 4,000 changes back and fewer than 20,000 back from here.
  for (int i = 0; i < 20'000; ++i) store.toggle_starred(id(3));
  EXPECT_EQ(store.changed_since(start), std::nullopt);
  // The log drops one old entry for each new one: a reader thousands of changes behind but
  // within its reach is still answered, however the log wrapped meanwhile.
  const auto within_reach = store.revision();
  for (int i = 0; i < 4'000; ++i) store.toggle_starred(id(3));
  // Four thousand toggles of one id still name it only once.
  EXPECT_EQ(store.changed_since(within_reach), std::vector<base::Uuid>{id(3)});
  const auto recent = store.revision();
  store.toggle_starred(id(4));
  EXPECT_EQ(store.changed_since(recent), std::vector<base::Uuid>{id(4)});
}

// "needle" appears only in the HTML body, a recipient and a label, so a search for it shows none
// of those fields is searched.
MailMessage searchable(std::uint8_t n, std::int64_t date, std::string subject,
                       std::string from_name, std::string from_address, std::string body,
                       FolderRole folder = FolderRole::Inbox) {
  MailMessage m = Msg{n, date, folder}.build();
  m.subject = std::move(subject);
  m.from = mail::Contact::make(from_name, from_address);
  m.text_body = std::move(body);
  m.html_body = "<p>needle in html</p>";
  m.to = {mail::Contact::make("Needle Recipient", "needle@to.example")};
  m.labels = {"needle"};
  return m;
}

TEST(MailStore, Search) {
  MailStore store{mail::StoredConfig{}};
  store.upsert(searchable(1, 100, "Quarterly plan", "Ada", "ada@example.org", "numbers"));
  store.upsert(searchable(2, 300, "Lunch", "bob lovelace", "bob@example.org", "soup"));
  store.upsert(searchable(3, 100, "Re: plan", "Carol", "carol@example.org", "agreed"));
  store.upsert(
      searchable(4, 200, "Old", "Dan", "dan@example.org", "the PLAN is off", FolderRole::Trash));
  store.upsert(searchable(5, 50, "École", "Émile", "emile@example.org", "Straße"));
  store.upsert(
      searchable(6, 60, "ascii", "x", "KELVIN@example.org", "temperature 5\u212A in \u0130zmir"));

  struct Case {
    const char* name;
    const char* query;
    SearchFolder folder;
    std::size_t scan_limit;
    std::size_t result_limit;
    std::vector<int> expected;
  };
  // Searches every folder but Trash, so message 4 is found only by the Trash-only case.
  const auto all = SearchFolder::any_but_trash();
  const Case cases[] = {
      {"blank text finds nothing", " \t ", all, 4096, 200, {}},
      {"empty text finds nothing", "", all, 4096, 200, {}},
      {"equal dates in reverse insertion order, Trash left out", "plan", all, 4096, 200, {3, 1}},
      {"capitals match a lowercase display name", "LOVELACE", all, 4096, 200, {2}},
      {"surrounding white space is trimmed", "  lunch\n", all, 4096, 200, {2}},
      {"sender address", "carol@", all, 4096, 200, {3}},
      {"text body", "soup", all, 4096, 200, {2}},
      {"html, recipients and labels are not searched", "needle", all, 4096, 200, {}},
      {"one folder exactly", "plan", SearchFolder::only(FolderRole::Trash), 4096, 200, {4}},
      {"Unicode lowercase on both sides", "ÉCOLE", all, 4096, 200, {5}},
      {"Unicode lowercase of a sender name", "émile", all, 4096, 200, {5}},
      {"Kelvin sign lowercases to k", "5k", all, 4096, 200, {6}},
      {"dotted capital I lowercases to i and a combining dot", "i\u0307zmir", all, 4096, 200, {6}},
      {"a non-ASCII needle beside ASCII capitals", "STRAßE", all, 4096, 200, {5}},
      {"scan limit counts examined messages", "plan", all, 2, 200, {}},
      {"skipped messages are not examined", "plan", all, 3, 200, {3}},
      {"result limit", "plan", all, 4096, 1, {3}},
      {"zero scan limit", "plan", all, 0, 200, {}},
      {"zero result limit", "plan", all, 4096, 0, {}},
  };
  // With scan limit 2, "plan" finds nothing; with 3, it finds message 3 but not 1. A zero scan or
  // result limit returns nothing.
  for (const Case& c : cases) {
    EXPECT_EQ(numbers(store.search(c.query, c.folder, c.scan_limit, c.result_limit)), c.expected)
        << c.name;
  }
}

// The search's shortcuts must agree with lowercasing the whole field and looking for the needle.
TEST(MailStore, SearchAgreesWithFullLowercasing) {
  const std::vector<std::string> fields = {
      "Straße",    "STRASSE",        "\u0130stanbul", "\u03A3\u038A\u03A3\u03A5\u03A6\u039F\u03A3",
      "5\u212A",   "Kelvin",         "café CAFÉ",     "\u01C5emal",
      "MiXeD",     "\u0130",         "\uFB01le",      "\u0391\u03A3 x",
      "İİ kK",     "plain ascii 42", "Quiz",          "zq",
      "eeeeeeeeez"};
  const std::vector<std::string> needles = {"s",
                                            "ß",
                                            "straße",
                                            "i",
                                            "i\u0307",
                                            "i\u0307stanbul",
                                            "stanbul",
                                            "\u03C3",
                                            "\u03C2",
                                            "k",
                                            "5k",
                                            "CAFÉ",
                                            "é",
                                            "\u01C6",
                                            "mixed",
                                            "\uFB01",
                                            "fi",
                                            "\u03B1\u03C3",
                                            "\u03B1\u03C2 x",
                                            "İ",
                                            "KK",
                                            "\u212A",
                                            "42",
                                            "ascii 4"};
  MailStore store{mail::StoredConfig{}};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    MailMessage m = Msg{static_cast<std::uint8_t>(i + 1)}.build();
    m.text_body = fields[i];
    store.upsert(m);
  }
  for (const std::string& needle : needles) {
    // The reference lowercases the needle and each field in full and uses a plain substring find.
    const std::string lowered = base::unicode::to_lower(needle);
    std::vector<int> expected;
    // Walks the fields from last to first to match the search's order for equal dates. The limits
    // of 4096 and 200 exceed the 17 fields, so neither cuts a result.
    for (std::size_t i = fields.size(); i-- > 0;) {
      if (base::unicode::to_lower(fields[i]).find(lowered) != std::string::npos) {
        expected.push_back(static_cast<int>(i + 1));
      }
    }
    EXPECT_EQ(numbers(store.search(needle, SearchFolder::any_but_trash(), 4096, 200)), expected)
        << needle;
  }
}

}  // namespace
