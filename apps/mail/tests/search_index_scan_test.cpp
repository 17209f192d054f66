// The mail search answers exactly what reading every entry would: the same matches, scores and
// order, and the same cut, over a generated mailbox with mixed case, accents and other non-ASCII
// text, words inside words, and the changes a mailbox goes through after it was indexed.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <ranges>
#include <string>
#include <vector>

#include "search_provider/mail_search_index.hpp"
#include "search_provider/mail_search_provider.hpp"

namespace {

using mail::FolderRole;
using mail::MailMessage;
using mail::MailStore;
using mail::search_provider::MailSearchIndex;
using mail::search_provider::MailSearchProvider;
namespace sp = zelk_ui::search::provider;

// Words that meet each other as prefixes, inside one another, in several cases and forms.
const char* const kWords[] = {
    "review",
    "Review",
    "REVIEW",
    "preview",
    "reviewer",
    "rev",
    "budget",
    "Budgets",
    "café",
    "CAFÉ",
    "Cafe",
    "résumé",
    "Résumé",
    "İstanbul",
    "ISTANBUL",
    "ΟΔΟΣ",
    "οδός",
    "Straße",
    "STRASSE",
    "e-mail",
    "email",
    "2024",
    "x2024y",
    "naïve",
    "日本語",
    "テスト",
    "K",
    "\xE2\x84\xAA"
    "elvin",
    "don't",
    "a",
    "ab",
};

// Each query runs through both the provider and the scan. The list includes case and accent
// variants, partial words, repeated words, extra blanks, a query that matches nothing ("zzz"), and
// sender, address and label words.
const char* const kQueries[] = {"review",
                                "REVIEW",
                                "rev",
                                "view",
                                "eviewe",
                                "budget",
                                "budgets",
                                "café",
                                "CAFE",
                                "cafe",
                                "résumé",
                                "resume",
                                "istanbul",
                                "i̇stanbul",
                                "İstanbul",
                                "οδος",
                                "ΟΔΟΣ",
                                "straße",
                                "strasse",
                                "e-mail",
                                "mail e",
                                "2024",
                                "202",
                                "naïve",
                                "日本",
                                "語",
                                "k",
                                "kelvin",
                                "don",
                                "a",
                                "ab",
                                "review budget",
                                "budget review",
                                "rev rev",
                                "x",
                                "no subject",
                                "Sender 3",
                                "sender3 example",
                                "  café   review ",
                                "zzz",
                                "re",
                                "example com",
                                "work",
                                "archive"};

// Seeded, so every run generates the same message content; only the ids, from Uuid::new_v4, vary
// between runs.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}

  // Words are joined by a blank, or by ", " one time in four.
  std::string words(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) out += pick(4) == 0 ? ", " : " ";
      out += kWords[pick(std::size(kWords))];
    }
    return out;
  }

  MailMessage message() {
    MailMessage m;
    m.id = base::Uuid::new_v4();
    const std::size_t sender = pick(7);
    // One sender in seven is a bare address with no name.
    if (sender == 0) {
      m.from = mail::Contact::from_address("sender3@example.com");
    } else {
      m.from = mail::Contact::make("Sender " + std::to_string(sender) + " " + words(1),
                                   "sender" + std::to_string(sender) + "@example.com");
    }
    // One subject in ten is empty; the others have 1 to 4 words.
    m.subject = pick(10) == 0 ? "" : words(1 + pick(4));
    // pick(12) can be 0, which gives an empty body.
    m.text_body = words(pick(12));
    // One message in five gets the labels "work" and one generated word.
    if (pick(5) == 0) m.labels = {"work", words(1)};
    m.date = static_cast<std::int64_t>(pick(1'000));
    const FolderRole folders[] = {FolderRole::Inbox, FolderRole::Archive, FolderRole::Sent,
                                  FolderRole::Trash};
    m.folder = folders[pick(std::size(folders))];
    return m;
  }

  // Uniform over 0 to n - 1.
  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }

 private:
  std::mt19937_64 rng_;
};

// Where a query word lies among a text's words, worst to best.
int place(const std::vector<std::string>& tokens, std::string_view word) {
  // An exact match returns 3 at once; otherwise the best of a prefix (2) or a substring (1) is
  // kept. For example, "view" in "preview" gives 1, and "rev" in "review" gives 2.
  int best = 0;
  for (const std::string& token : tokens) {
    if (token == word) return 3;
    if (token.starts_with(word)) {
      best = std::max(best, 2);
    } else if (token.find(word) != std::string::npos) {
      best = std::max(best, 1);
    }
  }
  return best;
}

struct Read {
  const sp::SearchEntry* entry;
  // The padded normalised title is also the second sort key.
  std::string title;  // normalised, a blank at each end
  std::vector<std::string> title_words;
  std::vector<std::string> text_words;
};

std::vector<Read> read_all(const std::vector<sp::SearchEntry>& entries) {
  std::vector<Read> out;
  for (const sp::SearchEntry& e : entries) {
    // The title is normalised once and used both for the padded string and for its words.
    const std::string title = sp::normalize_search_text(e.title);
    out.push_back({&e, " " + title + " ", sp::index_tokens(title),
                   sp::index_tokens(sp::normalize_search_text(e.text))});
  }
  return out;
}

// Every entry read in full: each query word must be in the title or the text; a title place
// scores 20/30/40 (inside, word start, whole word), a text place 5/10/10. Best first, then by
// normalised title, then by key.
std::vector<sp::SearchResult> scan(const std::vector<Read>& entries, std::string_view query,
                                   std::size_t limit) {
  // The query is normalised and tokenised as entries are, so extra blanks do not produce empty
  // words.
  const std::vector<std::string> words = sp::index_tokens(sp::normalize_search_text(query));
  struct Hit {
    std::uint32_t score;
    const Read* read;
  };
  std::vector<Hit> hits;
  for (const Read& e : entries) {
    std::uint32_t score = 0;
    for (const std::string& word : words) {
      // Any title place outranks the text. For example, "rev" at the start of a title word scores
      // 30, and "budget" found only whole in the text scores 10, for 40 in all.
      static constexpr std::uint32_t kTitle[] = {0, 20, 30, 40};
      static constexpr std::uint32_t kText[] = {0, 5, 10, 10};
      const int in_title = place(e.title_words, word);
      const std::uint32_t s = in_title > 0 ? kTitle[in_title] : kText[place(e.text_words, word)];
      // Every query word must match somewhere; a word found nowhere drops the entry entirely.
      if (s == 0) {
        score = 0;
        break;
      }
      score += s;
    }
    if (score > 0) hits.push_back({score, &e});
  }
  std::ranges::sort(hits, [](const Hit& a, const Hit& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.read->title != b.read->title) return a.read->title < b.read->title;
    return a.read->entry->key < b.read->entry->key;
  });
  std::vector<sp::SearchResult> out;
  // The limit cuts the list only after the full ordering.
  for (std::size_t i = 0; i < std::min(hits.size(), limit); ++i) {
    const sp::SearchEntry& e = *hits[i].read->entry;
    out.push_back({e.key, e.title, e.group, e.detail, e.icon, e.action, hits[i].score});
  }
  return out;
}

void expect_same_as_scan(const MailSearchIndex& index, const MailStore& store,
                         const std::string& when) {
  SCOPED_TRACE(when);
  // Brings the index up to this store before any comparison; a truthy return fails the test.
  ASSERT_FALSE(rebuild_search_catalog(index, store));
  const MailSearchProvider provider(index);
  const std::vector<sp::SearchEntry> entries = mail::search_provider::mail_search_entries(store);
  const std::vector<Read> read = read_all(entries);
  for (const char* query : kQueries) {
    SCOPED_TRACE(query);
    // 256 is the scan's limit for the comparison with provider.search.
    const std::vector<sp::SearchResult> all = scan(read, query, 256);
    EXPECT_EQ(provider.search(query), all);
    const auto first = provider.search_limited(query, 7);
    // A limited search of 7 must equal the first 7 of the full ordering, not just any 7 matches.
    EXPECT_TRUE(std::ranges::equal(first, all | std::views::take(7)));
  }
}

TEST(MailSearchIndex, AnswersAsAScanOfEveryEntryDoesThroughChanges) {
  Generator gen(29);
  MailStore store{mail::StoredConfig{}};
  // Enough messages that one batch of changes can be too many to keep beside the word index and
  // still few enough to be applied entry by entry.
  for (int i = 0; i < 5'000; ++i) store.upsert(gen.message());
  const MailSearchIndex index(store);
  expect_same_as_scan(index, store, "as built");

  // Changes one at a time, each indexed before the next.
  for (int i = 0; i < 40; ++i) {
    // The order is read again each turn because the previous change altered the store.
    const auto& order = store.order();
    const base::Uuid id = order[gen.pick(order.size())];
    // The five kinds of change rotate: add, remove, move into or out of Trash, flip flags, and
    // edit the text.
    switch (i % 5) {
      case 0:
        store.upsert(gen.message());
        break;
      case 1:
        store.remove(id);
        break;
      case 2:
        store.set_folder(
            id, store.get(id)->folder == FolderRole::Trash ? FolderRole::Inbox : FolderRole::Trash);
        break;
      case 3:
        store.toggle_starred(id);
        store.set_read(id, !store.get(id)->read);
        break;
      case 4: {
        MailMessage edited = *store.get(id);
        edited.subject = gen.words(2);
        edited.text_body = gen.words(5);
        store.upsert(std::move(edited));
        break;
      }
    }
    // Each change is indexed before the next one is made.
    ASSERT_FALSE(rebuild_search_catalog(index, store));
  }
  expect_same_as_scan(index, store, "after single changes");

  // One batch past what is kept beside the word index.
  for (int i = 0; i < 1'100; ++i) {
    const auto& order = store.order();
    const base::Uuid id = order[gen.pick(order.size())];
    if (i % 3 == 0) {
      MailMessage edited = *store.get(id);
      edited.subject = gen.words(3);
      store.upsert(std::move(edited));
    } else if (i % 3 == 1) {
      store.set_folder(id, FolderRole::Trash);
    } else {
      store.upsert(gen.message());
    }
  }
  expect_same_as_scan(index, store, "after a batch of changes");

  // A new store indexes everything again.
  MailStore other{mail::StoredConfig{}};
  for (int i = 0; i < 300; ++i) other.upsert(gen.message());
  // The same index is pointed at a different store and must match a scan of that store alone.
  expect_same_as_scan(index, other, "over another store");
}

}  // namespace
