/*
 * Tests search text normalisation and SearchCatalog: whole replacement, incremental update,
 * prepare followed by install, paged queries with cursors, and queries during concurrent
 * replacement. The entry() helper builds entries whose action resource equals the key, which
 * replace() checks, and keys() lists result keys in rank order. Most tests compare a catalogue
 * changed by update or install with a fresh one replaced with the expected entries, using
 * answers() over fixed queries and the stats counters. The generation rises with each change that
 * takes effect and stays put on refusal or on an update that changes nothing, and cursors are tied
 * to their query, limit and generation.
 */
#include "ui/services/search_catalog.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <atomic>
#include <stop_token>
#include <thread>

#include "base/unicode.hpp"
#include "base/utf8.hpp"

namespace zelk_ui::search::provider {
namespace {

// The key is copied, not moved, because it is used again for the action's resource, where the move
// happens last.
SearchEntry entry(std::string key, std::string title, std::string text = {}) {
  SearchEntry e;
  e.key = key;
  e.title = std::move(title);
  e.text = std::move(text);
  // Group, detail and icon are fixed, so entries differ only by key, title and text.
  e.group = "Mail";
  e.detail = "detail";
  e.icon = 83;
  e.action = {std::move(key), "open"};
  return e;
}

std::vector<std::string> keys(const SearchPage& page) {
  std::vector<std::string> out;
  for (const auto& r : page.results) out.push_back(r.key);
  return out;
}

TEST(SearchText, NormalisesCaseAndSeparators) {
  struct Case {
    const char* name;
    std::string_view input;
    std::string_view expected;
  };
  // Each case maps raw input to its normalised form: letters and digits are lowered, and any run
  // of other characters or invalid bytes becomes one blank, with none at either end.
  const Case cases[] = {
      {"punctuation becomes one blank", "Hello,  World!", "hello world"},
      {"blanks at both ends go", "  --a--b--  ", "a b"},
      {"non-ASCII capitals lower-case", "ÉCOLE Straße", "école straße"},
      {"scripts without case stay", "日本語 テスト", "日本語 テスト"},
      {"line breaks separate words", "one\ntwo\r\nthree", "one two three"},
      {"invalid bytes do not glue words together",
       "ab\xff"
       "cd",
       "ab cd"},
      {"nothing searchable", " .,;- ", ""},
      {"words joined by punctuation", "Ünal-Résumé", "ünal résumé"},
      {"final sigma follows its word", "ΟΔΟΣ ΣΟΦΟΣ", "οδος σοφος"},
      {"dotted capital I keeps its dot apart", "İstanbul", "i stanbul"},
      {"invalid byte inside a non-ASCII word", "é\xffé", "é é"},
      {"letters beyond the basic plane", "𐐀𐐁 x", "𐐨𐐩 x"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_search_text(c.input), c.expected) << c.name;
  // Repeated words are dropped and first-seen order is kept: "to be or not to be" gives to, be,
  // or, not.
  EXPECT_EQ(index_tokens("to be or not to be"),
            (std::vector<std::string>{"to", "be", "or", "not"}));
}

// Every character outside ASCII, alone, normalises as the full Unicode lower-case mapping of it
// followed by the letter-or-digit test: the character-at-a-time path must not drift from it.
TEST(SearchText, EachCharacterLowersAsTheFullMappingDoes) {
  // This reference lowers the whole string first and then keeps letter-or-digit code points,
  // joining the rest into single blanks; the out.empty() check stops a leading blank.
  const auto reference = [](const std::string& text) {
    const std::string lower = base::unicode::to_lower(text);
    std::string out;
    for (std::size_t at = 0; at < lower.size();) {
      const auto [ch, length] = base::utf8::decode_at(lower, at);
      if (u_isalnum(static_cast<UChar32>(ch))) {
        out += lower.substr(at, length);
      } else if (!out.empty() && out.back() != ' ') {
        out += ' ';
      }
      at += length;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  };
  int mismatches = 0;
  // This covers every code point from 0x80 up to 0x1FFFF; surrogates are skipped because they
  // cannot be encoded alone.
  for (char32_t c = 0x80; c < 0x20000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string text;
    base::utf8::append(text, c);
    const std::string expected = reference(text);
    // Every mismatch is counted, but only the first five are reported, to keep the output short.
    if (normalize_search_text(text) != expected && ++mismatches <= 5)
      ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c);
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(SearchCatalog, RefusesBrokenEntriesAndKeepsThePreviousContents) {
  SearchCatalog catalog("Mail");
  // This first replacement sets generation 1 and is the content every refused case must leave in
  // place.
  ASSERT_TRUE(catalog.replace({entry("mail.folder:inbox", "Inbox")}));
  using Kind = SearchCatalogError::Kind;
  struct Case {
    const char* name;
    std::vector<SearchEntry> entries;
    Kind kind;
  };
  // Its key and its action's resource differ, which gives KeyNotResource.
  SearchEntry elsewhere = entry("mail.message:1", "Hello");
  elsewhere.action.resource = "mail.message:2";
  const Case cases[] = {
      {"empty key", {entry("", "Nameless")}, Kind::EmptyKey},
      {"key is not the action's resource", {elsewhere}, Kind::KeyNotResource},
      {"repeated key", {entry("k", "One"), entry("k", "Two")}, Kind::DuplicateKey},
  };
  for (const auto& c : cases) {
    const auto done = catalog.replace(c.entries);
    ASSERT_FALSE(done) << c.name;
    EXPECT_EQ(done.error().kind, c.kind) << c.name;
    EXPECT_FALSE(done.error().display().empty()) << c.name;
    // After each refusal, the inbox entry must still be found.
    EXPECT_EQ(keys(catalog.query_page("inbox", {}, 10, 10)),
              std::vector<std::string>{"mail.folder:inbox"})
        << c.name;
  }
  // Three refusals leave the generation at 1.
  EXPECT_EQ(catalog.stats().generation, 1u);

  // The test seam refuses a replacement that would otherwise pass.
  catalog.set_replace_check(
      [](std::span<const SearchEntry>) -> std::expected<void, SearchCatalogError> {
        return std::unexpected(SearchCatalogError{Kind::Refused, "disk full"});
      });
  const auto refused = catalog.replace({entry("mail.folder:sent", "Sent")});
  ASSERT_FALSE(refused);
  // The displayed text is the prefix "replacement refused: " followed by the check's message.
  EXPECT_EQ(refused.error().display(), "replacement refused: disk full");
  EXPECT_TRUE(catalog.query_page("sent", {}, 10, 10).results.empty());
  // An empty function removes the check, so the same replacement then succeeds.
  catalog.set_replace_check({});
  EXPECT_TRUE(catalog.replace({entry("mail.folder:sent", "Sent")}));
  EXPECT_EQ(catalog.query_page("sent", {}, 10, 10).results.size(), 1u);
  EXPECT_EQ(catalog.stats().entry_count, 1u);
  // One refused replacement and one successful one bring the generation from 1 to 2.
  EXPECT_EQ(catalog.stats().generation, 2u);
}

TEST(SearchCatalog, EveryWordMustMatchAndTitleWordsRankFirst) {
  SearchCatalog catalog("Mail");
  ASSERT_TRUE(catalog.replace({
      entry("m:body", "Weekly notes", "Weekly notes\nAna\nana@example.com\nthe inbox is full"),
      entry("f:inbox", "Inbox", "Inbox"),
      entry("m:inside", "Sandbox inboxes", "x"),
      entry("m:plan", "Launch plan", "Launch plan\nBéa Ünal\nbea@example.com\nsee you"),
  }));
  struct Case {
    const char* name;
    std::string query;
    std::vector<std::string> expected;
  };
  // For "inbox": the exact title word ranks first, a title word starting with it ("inboxes") next,
  // and a text word last. "bea@example" splits into "bea" and "example"; m:body also has "example"
  // but lacks "bea", so it is dropped.
  const Case cases[] = {
      {"title word, title prefix, title inside, text word",
       "inbox",
       {"f:inbox", "m:inside", "m:body"}},
      {"case and accents as typed fold alike", "ÜNAL", {"m:plan"}},
      {"all words needed", "launch bea", {"m:plan"}},
      {"a word found nowhere drops the entry", "launch zebra", {}},
      {"punctuation in the query is a separator", "bea@example", {"m:plan"}},
      {"a blank query finds nothing", "   ", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keys(catalog.query_page(c.query, {}, 10, 10)), c.expected) << c.name;
  }
}

TEST(SearchCatalog, ATextWordIsFoundWhereverItStartsAWord) {
  // The text is searched by its distinct words: a word met inside another word first, and at a
  // word's start only later, still counts as a start; repeats change nothing.
  SearchCatalog catalog("Mail");
  ASSERT_TRUE(catalog.replace({
      entry("m:later", "One", "subudget budget budget"),
      entry("m:inside", "Two", "subudget subudget"),
  }));
  // Only m:later has "budget" as a whole word; m:inside has it only inside "subudget".
  const auto page = catalog.query_page("budget", {}, 10, 10);
  ASSERT_EQ(keys(page), (std::vector<std::string>{"m:later", "m:inside"}));
  // A word start scores 10 and a match inside a word scores 5, so m:later ranks first.
  EXPECT_EQ(page.results[0].score, 10u);
  EXPECT_EQ(page.results[1].score, 5u);
  EXPECT_EQ(catalog.stats().word_count, 7u);
}

// Every result of a few queries, and the counts, as a way to compare two catalogues.
std::vector<std::vector<SearchResult>> answers(const SearchCatalog& catalog) {
  std::vector<std::vector<SearchResult>> out;
  for (const char* query : {"plan", "note", "budget weekly", "a"}) {
    out.push_back(catalog.query_page(query, {}, 256, 256).results);
  }
  return out;
}

TEST(SearchCatalog, AnUpdateLeavesWhatAReplacementWithTheSameEntriesWould) {
  // This catalogue is the starting point of every case; the case's update is applied to it.
  const std::vector<SearchEntry> start = {
      entry("a", "Plan", "weekly budget"),
      entry("b", "Notes", "plan"),
      entry("c", "Budget", "weekly notes"),
      entry("d", "Other", "nothing"),
  };
  struct Case {
    const char* name;
    std::vector<SearchEntry> put;
    std::vector<std::string> removed;
    std::vector<SearchEntry> expected;  // the whole catalogue afterwards
    // Entries beside the word index and entries gone from it, until the next replacement.
    std::size_t unindexed;
  };
  // Unindexed counts entries beside the index plus entries gone from it: a changed b counts 2 (new
  // b beside, old b gone); "put and removed" counts only a's removal, so 1.
  const Case cases[] = {
      {"a changed title",
       {entry("b", "Budget notes", "plan")},
       {},
       {start[0], entry("b", "Budget notes", "plan"), start[2], start[3]},
       2},
      {"a new entry",
       {entry("e", "Plan B", "")},
       {},
       {start[0], start[1], start[2], start[3], entry("e", "Plan B", "")},
       1},
      {"a middle entry removed, a missing key ignored",
       {},
       {"b", "zzz"},
       {start[0], start[2], start[3]},
       1},
      {"put and removed is removed",
       {entry("a", "Plan", "x")},
       {"a"},
       {start[1], start[2], start[3]},
       1},
      {"everything removed", {}, {"a", "b", "c", "d"}, {}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SearchCatalog updated("Mail");
    ASSERT_TRUE(updated.replace(start));
    ASSERT_TRUE(updated.update(c.put, c.removed));
    SearchCatalog replaced("Mail");
    ASSERT_TRUE(replaced.replace(c.expected));
    EXPECT_EQ(answers(updated), answers(replaced));
    EXPECT_EQ(updated.stats().entry_count, replaced.stats().entry_count);
    EXPECT_EQ(updated.stats().indexed_bytes, replaced.stats().indexed_bytes);
    EXPECT_EQ(updated.stats().word_count, replaced.stats().word_count);
    // One replacement and one update bring the generation from 1 to 2.
    EXPECT_EQ(updated.stats().generation, 2u);
    EXPECT_EQ(updated.stats().unindexed, c.unindexed);
    // Updated again on top of the entries beside the index, and then replaced.
    ASSERT_TRUE(updated.update(c.put, c.removed));
    EXPECT_EQ(answers(updated), answers(replaced));
    // A replacement folds everything back into the word index, so nothing stays unindexed.
    ASSERT_TRUE(updated.replace(c.expected));
    EXPECT_EQ(updated.stats().unindexed, 0u);
    EXPECT_EQ(answers(updated), answers(replaced));
  }
}

TEST(SearchCatalog, APreparedCatalogueChangesNothingUntilInstalledThenAnswersAsAReplacement) {
  const std::vector<SearchEntry> entries = {entry("a", "Plan", "weekly budget"),
                                            entry("b", "Notes", "plan")};
  SearchCatalog catalog("Mail");
  ASSERT_TRUE(catalog.replace({entry("old", "Budget")}));
  // prepare() builds the new contents apart; the live catalogue keeps answering with "old" at
  // generation 1.
  auto prepared = catalog.prepare(entries);
  ASSERT_TRUE(prepared);
  EXPECT_EQ(prepared->entry_count(), 2u);
  EXPECT_EQ(keys(catalog.query_page("budget", {}, 10, 10)), std::vector<std::string>{"old"});
  EXPECT_EQ(catalog.stats().generation, 1u);

  // Installing swaps in the prepared contents and hands the old ones (here one entry) back in
  // prepared.
  catalog.install(*prepared);
  SearchCatalog replaced("Mail");
  ASSERT_TRUE(replaced.replace(entries));
  EXPECT_EQ(answers(catalog), answers(replaced));
  EXPECT_EQ(catalog.stats().generation, 2u);
  EXPECT_EQ(catalog.stats().entry_count, 2u);
  EXPECT_EQ(catalog.stats().word_count, replaced.stats().word_count);
  EXPECT_EQ(prepared->entry_count(), 1u) << "the previous entries come back to be freed";
  // Updates after the install find the installed keys.
  ASSERT_TRUE(catalog.update({entry("b", "Budget notes", "plan")}, std::vector<std::string>{"a"}));
  ASSERT_TRUE(replaced.update({entry("b", "Budget notes", "plan")}, std::vector<std::string>{"a"}));
  EXPECT_EQ(answers(catalog), answers(replaced));

  // Refused as a replacement is, and once asked to stop.
  EXPECT_EQ(catalog.prepare({entry("k", "One"), entry("k", "Two")}).error().kind,
            SearchCatalogError::Kind::DuplicateKey);
  std::stop_source stop;
  stop.request_stop();
  // The token is already stopped, so prepare gives up with Refused.
  const auto stopped = catalog.prepare(entries, stop.get_token());
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, SearchCatalogError::Kind::Refused);
  // The install and the update count as changes (generations 2 and 3); neither failed prepare
  // moves it.
  EXPECT_EQ(catalog.stats().generation, 3u);
}

TEST(SearchCatalog, UpdatesAcrossManyRunsOfEntriesMatchAReplacement) {
  // Enough entries for several runs: a change in the first, a removal from the middle (the last
  // entry moves into its place) and an addition at the end each touch a different run.
  std::vector<SearchEntry> start;
  // Every third entry also has "weekly budget" in its text, so multi-word queries match a subset.
  for (int i = 0; i < 300; ++i) {
    start.push_back(entry("k" + std::to_string(i), "note " + std::to_string(i),
                          i % 3 == 0 ? "weekly budget plan" : "plan"));
  }
  SearchCatalog updated("Mail");
  ASSERT_TRUE(updated.replace(start));
  const std::string removed[] = {"k150"};
  ASSERT_TRUE(
      updated.update({entry("k5", "Budget note", "weekly"), entry("k300", "note 300")}, removed));
  std::vector<SearchEntry> expected = start;
  expected[5] = entry("k5", "Budget note", "weekly");
  expected.erase(expected.begin() + 150);
  expected.push_back(entry("k300", "note 300"));
  SearchCatalog replaced("Mail");
  ASSERT_TRUE(replaced.replace(expected));
  EXPECT_EQ(answers(updated), answers(replaced));
  EXPECT_EQ(updated.stats().entry_count, 300u);
  EXPECT_EQ(updated.stats().word_count, replaced.stats().word_count);
}

TEST(SearchCatalog, AnUpdateThatChangesNothingOrIsRefusedKeepsTheGeneration) {
  using Kind = SearchCatalogError::Kind;
  SearchCatalog catalog("Mail");
  ASSERT_TRUE(catalog.replace({entry("a", "Plan"), entry("b", "Notes")}));
  // A page size of 1 with two matches for "n" leaves a next cursor, used below to check the
  // generation.
  const auto page = catalog.query_page("n", {}, 1, 10);
  ASSERT_TRUE(page.next);
  const std::string missing[] = {"zzz"};
  // An identical entry and a missing key change nothing, so the generation stays 1 and the cursor
  // stays current.
  EXPECT_TRUE(catalog.update({entry("a", "Plan")}, missing));
  EXPECT_EQ(catalog.stats().generation, 1u);
  EXPECT_TRUE(catalog.cursor_is_current(*page.next));

  SearchEntry elsewhere = entry("c", "Moved");
  elsewhere.action.resource = "d";
  struct Case {
    const char* name;
    std::vector<SearchEntry> put;
    Kind kind;
  };
  const Case cases[] = {
      {"empty key", {entry("", "Nameless")}, Kind::EmptyKey},
      {"key is not the action's resource", {elsewhere}, Kind::KeyNotResource},
      {"repeated key", {entry("c", "One"), entry("c", "Two")}, Kind::DuplicateKey},
  };
  // Each refused case also asks to remove "a"; the final query shows that a is still there.
  const std::string remove_a[] = {"a"};
  for (const Case& c : cases) {
    const auto done = catalog.update(c.put, remove_a);
    ASSERT_FALSE(done) << c.name;
    EXPECT_EQ(done.error().kind, c.kind) << c.name;
  }
  catalog.set_replace_check(
      [](std::span<const SearchEntry>) -> std::expected<void, SearchCatalogError> {
        return std::unexpected(SearchCatalogError{Kind::Refused, "disk full"});
      });
  // A refusal from the check also leaves the generation, count and contents unchanged.
  EXPECT_FALSE(catalog.update({entry("c", "New")}, remove_a));
  EXPECT_EQ(catalog.stats().generation, 1u);
  EXPECT_EQ(catalog.stats().entry_count, 2u);
  EXPECT_EQ(keys(catalog.query_page("plan", {}, 10, 10)), std::vector<std::string>{"a"});
}

TEST(SearchCatalog, PagesWithCursorsThatExpireOnReplacement) {
  SearchCatalog catalog("Mail");
  std::vector<SearchEntry> entries;
  for (int i = 0; i < 5; ++i)
    entries.push_back(entry("k" + std::to_string(i), "note " + std::to_string(i)));
  ASSERT_TRUE(catalog.replace(entries));

  // Five entries match, but the limit of 4 caps the total, and a page size of 2 splits them into
  // two pages.
  const auto first = catalog.query_page("note", {}, 2, 4);
  EXPECT_EQ(keys(first), (std::vector<std::string>{"k0", "k1"}));
  EXPECT_EQ(first.total, 4u);
  ASSERT_TRUE(first.next);
  EXPECT_TRUE(catalog.cursor_is_current(*first.next));
  const auto second = catalog.query_page("note", first.next, 2, 4);
  EXPECT_EQ(keys(second), (std::vector<std::string>{"k2", "k3"}));
  EXPECT_FALSE(second.next);  // the limit of 4 ends the list here

  // A cursor belongs to its query and to its generation.
  EXPECT_TRUE(catalog.query_page("note 1", first.next, 2, 4).results.empty());
  EXPECT_TRUE(catalog.query_page("note", first.next, 2, 5).results.empty());
  // Even a replacement with the same entries bumps the generation and expires the cursor.
  ASSERT_TRUE(catalog.replace(entries));
  EXPECT_FALSE(catalog.cursor_is_current(*first.next));
  EXPECT_TRUE(catalog.query_page("note", first.next, 2, 4).results.empty());
  // A page size or limit of zero gives no results.
  EXPECT_TRUE(catalog.query_page("note", {}, 0, 4).results.empty());
  EXPECT_TRUE(catalog.query_page("note", {}, 2, 0).results.empty());
}

TEST(SearchCatalog, QueriesOnOtherThreadsSeeOneWholeGeneration) {
  SearchCatalog catalog("Mail");
  std::vector<SearchEntry> alpha, beta;
  for (int i = 0; i < 200; ++i) {
    alpha.push_back(entry("a" + std::to_string(i), "alpha"));
    beta.push_back(entry("b" + std::to_string(i), "beta"));
  }
  ASSERT_TRUE(catalog.replace(alpha));
  std::atomic<bool> stop = false;
  std::atomic<int> torn = 0;
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!stop) {
        const auto page = catalog.query_page("alpha", {}, 500, 500);
        // A torn read would show a total other than 0 (beta installed) or 200 (alpha), or a key
        // not starting with 'a'.
        if (page.total != 0 && page.total != 200) ++torn;
        for (const auto& result : page.results) {
          if (result.key[0] != 'a') ++torn;
        }
      }
    });
  }
  // Even i installs beta and odd i installs alpha, so 100 replacements plus the first one give
  // generation 101.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(catalog.replace(i % 2 ? alpha : beta));
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(catalog.stats().generation, 101u);
}

}  // namespace
}  // namespace zelk_ui::search::provider
