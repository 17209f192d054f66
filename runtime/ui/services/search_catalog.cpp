#include "ui/services/search_catalog.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "base/fnv.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"

namespace zelk_ui::search::provider {

namespace {

// How much one query word earns, by where it was found.
constexpr std::uint32_t kTitleWord = 40;
constexpr std::uint32_t kTitleWordStart = 30;
constexpr std::uint32_t kTitleInside = 20;
constexpr std::uint32_t kTextWordStart = 10;
constexpr std::uint32_t kTextInside = 5;

// A query word with the byte its search runs on: the one least common in text, so that memchr
// stops at few places that are not a match.
class QueryWord {
 public:
  explicit QueryWord(std::string_view word) : word_(word) {
    constexpr std::string_view kLettersByFrequency = "zqjxkvbywgpfmucdlhrsnioate";
    const auto commonness = [&](char c) {
      const auto at = kLettersByFrequency.find(c);
      return at == std::string_view::npos ? 0 : static_cast<int>(at);
    };
    for (std::size_t i = 1; i < word_.size(); ++i) {
      if (commonness(word_[i]) < commonness(word_[anchor_])) anchor_ = i;
    }
  }

  std::size_t size() const { return word_.size(); }

  // The first occurrence at or after `from`, or npos.
  std::size_t find_in(std::string_view text, std::size_t from) const {
    const std::size_t n = word_.size();
    if (text.size() < n || from > text.size() - n) return std::string_view::npos;
    const char* at = text.data() + from + anchor_;
    const char* const last = text.data() + (text.size() - n) + anchor_;
    while (at <= last) {
      const void* hit = std::memchr(at, word_[anchor_], static_cast<std::size_t>(last - at) + 1);
      if (hit == nullptr) return std::string_view::npos;
      const char* start = static_cast<const char*>(hit) - anchor_;
      if (std::memcmp(start, word_.data(), n) == 0) {
        return static_cast<std::size_t>(start - text.data());
      }
      at = static_cast<const char*>(hit) + 1;
    }
    return std::string_view::npos;
  }

 private:
  std::string_view word_;
  std::size_t anchor_ = 0;
};

enum class Found : std::uint8_t { Nowhere, Inside, WordStart, WholeWord };

// The best place the word has in a padded normalised text. The word holds no blank, so each
// occurrence lies inside one word: it starts that word when a blank comes before it, and is the
// whole word when a blank comes after it too. Looking for the word itself, rather than for its
// forms with blanks, keeps the search on its own letters instead of stopping at every blank.
Found best_place(std::string_view text, const QueryWord& word, Found enough) {
  Found best = Found::Nowhere;
  for (std::size_t at = word.find_in(text, 0); at != std::string_view::npos;
       at = word.find_in(text, at + 1)) {
    // A padded text begins and ends with a blank, so both neighbours exist.
    Found here = Found::Inside;
    if (text[at - 1] == ' ') {
      here = text[at + word.size()] == ' ' ? Found::WholeWord : Found::WordStart;
    }
    best = std::max(best, here);
    if (best >= enough) break;
  }
  return best;
}

// Searching the distinct words of a text finds a word where searching the whole text would.
std::uint32_t word_score(std::string_view title, std::string_view words, const QueryWord& word) {
  switch (best_place(title, word, Found::WholeWord)) {
    case Found::WholeWord:
      return kTitleWord;
    case Found::WordStart:
      return kTitleWordStart;
    case Found::Inside:
      return kTitleInside;
    case Found::Nowhere:
      break;
  }
  switch (best_place(words, word, Found::WordStart)) {
    case Found::WholeWord:
    case Found::WordStart:
      return kTextWordStart;
    case Found::Inside:
      return kTextInside;
    case Found::Nowhere:
      break;
  }
  return 0;
}

std::size_t word_count(std::string_view normalized) {
  if (normalized.empty()) return 0;
  return static_cast<std::size_t>(std::count(normalized.begin(), normalized.end(), ' ')) + 1;
}

// Lowers a run of non-ASCII text one character at a time, as the full mapping over the whole run
// would. That holds for every character but two: capital I with dot above, whose lower case is
// two characters, and capital sigma, whose lower case depends on its neighbours. A run holding
// either, or bytes that are not UTF-8, is left to the full mapping: false, `out` untouched.
bool append_lowered_run(std::string& out, bool& blank, std::string_view run) {
  if (run.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  const std::size_t mark = out.size();
  const bool blank_before = blank;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(run.data());
  const auto length = static_cast<std::int32_t>(run.size());
  std::int32_t at = 0;
  while (at < length) {
    UChar32 ch = 0;
    U8_NEXT(bytes, at, length, ch);
    if (ch < 0 || ch == 0x0130 || ch == 0x03A3) {
      out.resize(mark);
      blank = blank_before;
      return false;
    }
    const UChar32 lower = u_tolower(ch);
    if (u_isalnum(lower)) {
      base::utf8::append(out, static_cast<char32_t>(lower));
      blank = false;
    } else if (!blank) {
      out += ' ';
      blank = true;
    }
  }
  return true;
}

std::uint64_t query_hash(std::string_view normalized, std::size_t limit) {
  return base::fnv1a_64(fmt::format("{}\x1f{}", normalized, limit));
}

}  // namespace

std::string SearchCatalogError::display() const {
  switch (kind) {
    case Kind::EmptyKey:
      return "an entry has an empty key";
    case Kind::KeyNotResource:
      return fmt::format("entry {} does not open its own key", detail);
    case Kind::DuplicateKey:
      return fmt::format("entry {} appears twice", detail);
    case Kind::TooLarge:
      return fmt::format("the catalogue is too large ({})", detail);
    case Kind::Refused:
      break;
  }
  return fmt::format("replacement refused: {}", detail);
}

namespace {

// Each ASCII byte lowered when it is a letter or a digit; 0 when it separates words.
constexpr std::array<char, 128> kAsciiFold = [] {
  std::array<char, 128> fold{};
  for (char c = '0'; c <= '9'; ++c) fold[static_cast<std::size_t>(c)] = c;
  for (char c = 'a'; c <= 'z'; ++c) {
    fold[static_cast<std::size_t>(c)] = c;
    fold[static_cast<std::size_t>(c - 'a' + 'A')] = c;
  }
  return fold;
}();

// Appends the normalised form of `text` to `out`; blanks at the seam with what `out` held before
// are the caller's.
void append_normalized(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  bool blank = true;  // drops blanks at the start and collapses runs
  const auto separator = [&] {
    if (!blank) out += ' ';
    blank = true;
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      // Most mail text is ASCII: a whole stretch of it is lowered and classified by table, written
      // straight into room made for it.
      std::size_t end = pos;
      while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80) ++end;
      const std::size_t at = out.size();
      out.resize(at + (end - pos));
      char* write = out.data() + at;
      for (; pos < end; ++pos) {
        // Without branches: word boundaries come too irregularly for a branch to be predicted.
        // A separator writes a blank, which the next byte overwrites when it follows a blank.
        const char folded = kAsciiFold[static_cast<unsigned char>(text[pos])];
        const bool separates = folded == 0;
        *write = separates ? ' ' : folded;
        write += !(separates && blank);
        blank = separates;
      }
      out.resize(static_cast<std::size_t>(write - out.data()));
      continue;
    }
    std::size_t end = pos;
    while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80) ++end;
    const std::string_view run = text.substr(pos, end - pos);
    pos = end;
    if (append_lowered_run(out, blank, run)) continue;
    // Context-free lowering, so a run of non-ASCII bytes can be lowered on its own.
    const std::string lower = base::unicode::to_lower(base::utf8::repair(run));
    for (std::size_t at = 0; at < lower.size();) {
      const auto [ch, length] = base::utf8::decode_at(lower, at);
      if (u_isalnum(static_cast<UChar32>(ch))) {
        out += std::string_view(lower).substr(at, length);
        blank = false;
      } else {
        separator();
      }
      at += length;
    }
  }
  if (out.size() > start && out.back() == ' ') out.pop_back();
}

// The normalised form of `text` with a blank at each end, built in place.
std::string padded_normalized(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += ' ';
  append_normalized(out, text);
  out += ' ';
  return out;
}

std::string_view unpadded(std::string_view padded) {
  return padded.substr(1, padded.size() - 2);
}

}  // namespace

std::string normalize_search_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_normalized(out, text);
  return out;
}

std::vector<std::string> index_tokens(std::string_view normalized) {
  std::vector<std::string> out;
  std::unordered_set<std::string_view> seen;
  std::size_t start = 0;
  while (start < normalized.size()) {
    std::size_t end = normalized.find(' ', start);
    if (end == std::string_view::npos) end = normalized.size();
    const std::string_view word = normalized.substr(start, end - start);
    if (!word.empty() && seen.insert(word).second) out.emplace_back(word);
    start = end + 1;
  }
  return out;
}

SearchCatalog::SearchCatalog(std::string name)
    : name_(std::move(name)), current_(std::make_shared<const Generation>()) {}

void SearchCatalog::set_replace_check(ReplaceCheck check) {
  std::lock_guard lock(mutex_);
  check_ = std::move(check);
}

std::shared_ptr<const SearchCatalog::Generation> SearchCatalog::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

std::shared_ptr<const SearchCatalog::Indexed> SearchCatalog::index(SearchEntry entry) {
  auto item = std::make_shared<Indexed>();
  item->title = padded_normalized(entry.title);
  // The eight bytes after the leading blank, big-endian, shorter titles filled with zero bytes:
  // ordered as the titles are, since a title that ends sorts before any longer one.
  for (std::size_t i = 1; i < 9; ++i) {
    const auto byte = i < item->title.size() ? static_cast<unsigned char>(item->title[i]) : 0u;
    item->title_order = (item->title_order << 8) | byte;
  }
  const std::string text = normalize_search_text(entry.text);
  item->word_count = word_count(unpadded(item->title)) + word_count(text);
  item->bytes = entry.title.size() + entry.text.size();
  std::string& words = item->words;
  words.reserve(text.size() + 2);
  words += ' ';
  std::unordered_set<std::string_view> seen;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view word = std::string_view(text).substr(start, end - start);
    if (seen.insert(word).second) {
      words += word;
      words += ' ';
    }
    start = end + 1;
  }
  if (words.size() == 1) words += ' ';
  item->entry = std::move(entry);
  return item;
}

std::expected<void, SearchCatalogError> SearchCatalog::check(
    std::span<const SearchEntry> entries) const {
  using Kind = SearchCatalogError::Kind;
  std::unordered_set<std::string_view> keys;
  for (const auto& e : entries) {
    if (e.key.empty()) return std::unexpected(SearchCatalogError{Kind::EmptyKey, {}});
    if (e.action.resource != e.key) {
      return std::unexpected(SearchCatalogError{Kind::KeyNotResource, e.key});
    }
    if (!keys.insert(e.key).second) {
      return std::unexpected(SearchCatalogError{Kind::DuplicateKey, e.key});
    }
  }
  ReplaceCheck check;
  {
    std::lock_guard lock(mutex_);
    check = check_;
  }
  if (check) return check(entries);
  return {};
}

void SearchCatalog::publish(std::shared_ptr<Generation> next) {
  next->stats.entry_count = next->entries.size();
  const auto previous_generation = current();
  const auto& after = next->entries;
  next->chunks.clear();  // an update starts from a copy of the current generation
  for (std::size_t start = 0; start < after.size(); start += kChunkEntries) {
    const std::size_t end = std::min(after.size(), start + kChunkEntries);
    const std::size_t chunk = start / kChunkEntries;
    const auto& reusable = previous_generation->chunks;
    const bool same = chunk < reusable.size() && reusable[chunk]->items.size() == end - start &&
                      std::equal(after.begin() + static_cast<std::ptrdiff_t>(start),
                                 after.begin() + static_cast<std::ptrdiff_t>(end),
                                 reusable[chunk]->items.begin());
    if (same) {
      next->chunks.push_back(reusable[chunk]);
      continue;
    }
    auto run = std::make_shared<Chunk>();
    std::size_t bytes = 0;
    for (std::size_t i = start; i < end; ++i)
      bytes += after[i]->title.size() + after[i]->words.size();
    run->haystack.reserve(bytes);
    for (std::size_t i = start; i < end; ++i) {
      Chunk::Span span{run->haystack.size(), 0, 0};
      run->haystack += after[i]->title;
      span.words = run->haystack.size();
      run->haystack += after[i]->words;
      span.end = run->haystack.size();
      run->spans.push_back(span);
      run->items.push_back(after[i]);
    }
    next->chunks.push_back(std::move(run));
  }
  std::shared_ptr<const Generation> previous;
  {
    std::lock_guard lock(mutex_);
    next->stats.generation = current_->stats.generation + 1;
    previous = std::exchange(current_, std::move(next));
  }
  // Freeing the previous entries is left until after the lock, so that no query waits on it.
}

std::expected<void, SearchCatalogError> SearchCatalog::replace(std::vector<SearchEntry> entries) {
  using Kind = SearchCatalogError::Kind;
  if (entries.size() > kMaxEntries) {
    return std::unexpected(
        SearchCatalogError{Kind::TooLarge, fmt::format("{} entries", entries.size())});
  }
  std::size_t bytes = 0;
  for (const auto& e : entries) {
    bytes += e.title.size() + e.text.size();
    if (bytes > kMaxIndexedBytes) {
      return std::unexpected(SearchCatalogError{Kind::TooLarge, "more than 1 GiB of text"});
    }
  }
  const std::lock_guard writing(write_mutex_);
  if (auto ok = check(entries); !ok) return std::unexpected(ok.error());
  auto next = std::make_shared<Generation>();
  next->entries.reserve(entries.size());
  std::unordered_map<std::string, std::size_t> positions;
  positions.reserve(entries.size());
  std::size_t words = 0;
  for (auto& e : entries) {
    positions.emplace(e.key, next->entries.size());
    auto item = index(std::move(e));
    words += item->word_count;
    next->entries.push_back(std::move(item));
  }
  next->stats.indexed_bytes = bytes;
  next->stats.word_count = words;
  positions_ = std::move(positions);
  publish(std::move(next));
  return {};
}

std::expected<void, SearchCatalogError> SearchCatalog::update(
    std::vector<SearchEntry> entries, std::span<const std::string> removed) {
  using Kind = SearchCatalogError::Kind;
  const std::lock_guard writing(write_mutex_);
  if (auto ok = check(entries); !ok) return std::unexpected(ok.error());
  const auto current = this->current();
  const std::unordered_set<std::string_view> removing(removed.begin(), removed.end());

  // The size after the update, decided before anything changes.
  std::size_t count = current->entries.size();
  std::size_t bytes = current->stats.indexed_bytes;
  for (const std::string_view key : removing) {
    if (const auto at = positions_.find(std::string(key)); at != positions_.end()) {
      --count;
      bytes -= current->entries[at->second]->bytes;
    }
  }
  for (const auto& e : entries) {
    if (removing.contains(e.key)) continue;
    if (const auto at = positions_.find(e.key); at != positions_.end()) {
      bytes -= current->entries[at->second]->bytes;
    } else {
      ++count;
    }
    bytes += e.title.size() + e.text.size();
  }
  if (count > kMaxEntries) {
    return std::unexpected(SearchCatalogError{Kind::TooLarge, fmt::format("{} entries", count)});
  }
  if (bytes > kMaxIndexedBytes) {
    return std::unexpected(SearchCatalogError{Kind::TooLarge, "more than 1 GiB of text"});
  }

  // Most updates of a mailbox change a flag, which no entry shows: nothing is copied for them.
  const bool changes_something =
      std::ranges::any_of(
          removing, [&](std::string_view key) { return positions_.contains(std::string(key)); }) ||
      std::ranges::any_of(entries, [&](const SearchEntry& e) {
        const auto at = positions_.find(e.key);
        return !removing.contains(e.key) &&
               (at == positions_.end() || current->entries[at->second]->entry != e);
      });
  if (!changes_something) return {};

  auto next = std::make_shared<Generation>(*current);
  auto& list = next->entries;
  bool changed = false;
  std::size_t words = current->stats.word_count;
  for (const std::string_view key : removing) {
    const auto at = positions_.find(std::string(key));
    if (at == positions_.end()) continue;
    const std::size_t position = at->second;
    words -= list[position]->word_count;
    // The order of entries is not seen: ranking breaks every tie by title and then key.
    if (position + 1 != list.size()) {
      list[position] = std::move(list.back());
      positions_[list[position]->entry.key] = position;
    }
    list.pop_back();
    positions_.erase(at);
    changed = true;
  }
  for (auto& e : entries) {
    if (removing.contains(e.key)) continue;
    const auto at = positions_.find(e.key);
    if (at != positions_.end() && list[at->second]->entry == e) continue;
    auto item = index(std::move(e));
    words += item->word_count;
    if (at != positions_.end()) {
      words -= list[at->second]->word_count;
      list[at->second] = std::move(item);
    } else {
      positions_.emplace(item->entry.key, list.size());
      list.push_back(std::move(item));
    }
    changed = true;
  }
  if (!changed) return {};
  next->stats.indexed_bytes = bytes;
  next->stats.word_count = words;
  publish(std::move(next));
  return {};
}

SearchPage SearchCatalog::query_page(std::string_view text, std::optional<SearchCursor> cursor,
                                     std::size_t page_size, std::size_t limit) const {
  SearchPage page;
  const std::string normalized = normalize_search_text(text);
  const std::vector<std::string> words = index_tokens(normalized);
  if (words.empty() || page_size == 0 || limit == 0) return page;
  const auto generation = current();
  const std::uint64_t hash = query_hash(normalized, limit);
  if (cursor &&
      (cursor->generation != generation->stats.generation || cursor->query_hash != hash)) {
    return page;
  }

  // Every word must match; the longest are tried first, as they are the likeliest to rule an
  // entry out. The score is a sum, so the order does not change it.
  std::vector<QueryWord> forms(words.begin(), words.end());
  std::ranges::stable_sort(forms, std::ranges::greater{}, &QueryWord::size);

  struct Hit {
    std::uint32_t score;
    std::uint64_t title_order;
    const Indexed* entry;
  };
  std::vector<Hit> hits;
  for (const auto& chunk : generation->chunks) {
    const std::string_view haystack = chunk->haystack;
    for (std::size_t j = 0; j < chunk->spans.size(); ++j) {
      const Chunk::Span& span = chunk->spans[j];
      const std::string_view title = haystack.substr(span.title, span.words - span.title);
      const std::string_view body = haystack.substr(span.words, span.end - span.words);
      std::uint32_t score = 0;
      for (const QueryWord& word : forms) {
        const std::uint32_t s = word_score(title, body, word);
        if (s == 0) {
          score = 0;
          break;
        }
        score += s;
      }
      if (score > 0) {
        const Indexed* entry = chunk->items[j].get();
        hits.push_back({score, entry->title_order, entry});
      }
    }
  }
  // Best first; equal scores by title, then key, so that pages never shuffle between calls. The
  // titles' first bytes decide most ties without leaving the list of hits.
  const auto better = [](const Hit& a, const Hit& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.title_order != b.title_order) return a.title_order < b.title_order;
    if (a.entry->title != b.entry->title) return a.entry->title < b.entry->title;
    return a.entry->entry.key < b.entry->entry.key;
  };
  const std::size_t total = std::min(limit, hits.size());
  const std::size_t offset = cursor ? cursor->offset : 0;
  page.total = total;
  if (offset >= total) return page;
  const std::size_t end = offset + std::min(page_size, total - offset);
  std::partial_sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(end), hits.end(),
                    better);
  for (std::size_t i = offset; i < end; ++i) {
    const SearchEntry& e = hits[i].entry->entry;
    page.results.push_back(
        SearchResult{e.key, e.title, e.group, e.detail, e.icon, e.action, hits[i].score});
  }
  if (end < total) page.next = SearchCursor{generation->stats.generation, hash, end};
  return page;
}

SearchCatalogStats SearchCatalog::stats() const {
  return current()->stats;
}

bool SearchCatalog::cursor_is_current(const SearchCursor& cursor) const {
  return cursor.generation == current()->stats.generation;
}

}  // namespace zelk_ui::search::provider
