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
#include "ui/services/search_token_index.hpp"

namespace zelk_ui::search::provider {

namespace {

// How much one query word earns, by where it was found.
constexpr std::uint32_t kTitleWord = 40;
constexpr std::uint32_t kTitleWordStart = 30;
constexpr std::uint32_t kTitleInside = 20;
constexpr std::uint32_t kTextWordStart = 10;
constexpr std::uint32_t kTextInside = 5;
constexpr PlaceScores kPlaceScores = {0, kTextInside,  kTextWordStart,  kTextWordStart,
                                      0, kTitleInside, kTitleWordStart, kTitleWord};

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

// One shared copy of each distinct shown part: a mailbox's entries differ in key and title, while
// their group, action and icon are one and their detail lines (senders) repeat.
class SearchCatalog::ShownTable {
 public:
  std::shared_ptr<const Shown> share(Shown shown) {
    if (const auto at = table_.find(shown); at != table_.end()) return *at;
    return *table_.insert(std::make_shared<const Shown>(std::move(shown))).first;
  }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(const Shown& s) const {
      const std::hash<std::string_view> text;
      std::size_t h = text(s.group);
      for (const std::string_view part : {std::string_view(s.detail), std::string_view(s.action)}) {
        h = h * 31 + text(part);
      }
      return h * 31 + static_cast<std::size_t>(s.icon);
    }
    std::size_t operator()(const std::shared_ptr<const Shown>& s) const { return (*this)(*s); }
  };
  struct Equal {
    using is_transparent = void;
    static const Shown& of(const Shown& s) { return s; }
    static const Shown& of(const std::shared_ptr<const Shown>& s) { return *s; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return of(a) == of(b);
    }
  };
  std::unordered_set<std::shared_ptr<const Shown>, Hash, Equal> table_;
};

bool SearchCatalog::same_search(const Item& a, const Item& b) {
  return a.text == b.text && a.key_size == b.key_size && *a.shown == *b.shown &&
         a.words_hash == b.words_hash && a.bytes == b.bytes && a.word_count == b.word_count;
}

SearchCatalog::Indexed SearchCatalog::index(SearchEntry entry, ShownTable* shown) {
  Indexed out;
  Item& item = out.item;
  Forms& forms = out.forms;
  forms.title = padded_normalized(entry.title);
  // The eight bytes after the leading blank, big-endian, shorter titles filled with zero bytes:
  // ordered as the titles are, since a title that ends sorts before any longer one.
  for (std::size_t i = 1; i < 9; ++i) {
    const auto byte = i < forms.title.size() ? static_cast<unsigned char>(forms.title[i]) : 0u;
    item.title_order = (item.title_order << 8) | byte;
  }
  const std::string text = normalize_search_text(entry.text);
  // Both fit: the callers refuse more than kMaxIndexedBytes of text.
  item.word_count =
      static_cast<std::uint32_t>(word_count(unpadded(forms.title)) + word_count(text));
  item.bytes = static_cast<std::uint32_t>(entry.title.size() + entry.text.size());
  std::string& words = forms.words;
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
  words.shrink_to_fit();
  // A change of the text is told by its words alone: only the word index keeps them.
  item.words_hash = std::hash<std::string_view>{}(words);
  Shown parts{std::move(entry.group), std::move(entry.detail), entry.icon,
              std::move(entry.action.action)};
  item.shown = shown != nullptr ? shown->share(std::move(parts))
                                : std::make_shared<const Shown>(std::move(parts));
  // The action's resource is the key itself, as `check` requires.
  item.text.reserve(entry.key.size() + entry.title.size());
  item.text += entry.key;
  item.text += entry.title;
  item.key_size = entry.key.size();
  return out;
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

SearchCatalog::Position SearchCatalog::locate(const Generation& generation,
                                              std::string_view key) const {
  if (const auto at = extra_at_.find(key); at != extra_at_.end()) return {kNoSlot, at->second};
  if (const Base* base = generation.base.get()) {
    const auto at = std::ranges::lower_bound(
        base->by_key, key, {},
        [&](std::uint32_t i) -> std::string_view { return base->items[i].key(); });
    if (at != base->by_key.end() && base->items[*at].key() == key && generation.live[*at]) {
      return {*at, kNoSlot};
    }
  }
  return {};
}

const SearchCatalog::Item& SearchCatalog::item_at(const Generation& generation,
                                                  const Position& position) {
  if (position.slot != kNoSlot) return generation.base->items[position.slot];
  return generation.extras[position.extra]->item;
}

void SearchCatalog::publish(std::shared_ptr<Generation> next) {
  const std::size_t base = next->base ? next->base->items.size() : 0;
  next->stats.entry_count = base - next->gone + next->extras.size();
  next->stats.unindexed = next->gone + next->extras.size();
  std::shared_ptr<const Generation> previous;
  {
    std::lock_guard lock(mutex_);
    next->stats.generation = current_->stats.generation + 1;
    previous = std::exchange(current_, std::move(next));
  }
  // Freeing the previous generation is left until after the lock, so that no query waits on it.
}

SearchCatalog::Prepared::Prepared() = default;
SearchCatalog::Prepared::Prepared(Prepared&&) noexcept = default;
SearchCatalog::Prepared& SearchCatalog::Prepared::operator=(Prepared&&) noexcept = default;
SearchCatalog::Prepared::~Prepared() = default;

std::size_t SearchCatalog::Prepared::entry_count() const {
  return generation_ ? generation_->stats.entry_count : 0;
}

std::expected<SearchCatalog::Prepared, SearchCatalogError> SearchCatalog::build(
    std::vector<SearchEntry> entries, const std::stop_token& stop) const {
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
  if (auto ok = check(entries); !ok) return std::unexpected(ok.error());
  const auto stopped = [] { return std::unexpected(SearchCatalogError{Kind::Refused, "stopped"}); };
  const std::size_t n = entries.size();
  std::vector<Indexed> indexed;
  indexed.reserve(n);
  ShownTable shown;
  std::size_t words = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Looked at now and then: a build asked to stop ends within a few hundred entries.
    if (i % 256 == 0 && stop.stop_requested()) return stopped();
    indexed.push_back(index(std::move(entries[i]), &shown));
    words += indexed.back().item.word_count;
  }
  entries = {};
  if (stop.stop_requested()) return stopped();

  // The items are kept in ranking order among equal scores, so that a match's place ranks it.
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
  std::ranges::sort(order, [&](std::uint32_t a, std::uint32_t b) {
    const Indexed& x = indexed[a];
    const Indexed& y = indexed[b];
    return better({0, x.item.title_order, &x.item, &x.forms.title},
                  {0, y.item.title_order, &y.item, &y.forms.title});
  });
  auto base = std::make_shared<Base>();
  std::vector<SearchTokenIndex::Source> sources;
  sources.reserve(n);
  for (const std::uint32_t i : order)
    sources.push_back({indexed[i].forms.title, indexed[i].forms.words});
  base->index = SearchTokenIndex(sources);
  sources = {};
  base->items.reserve(n);
  for (const std::uint32_t i : order) base->items.push_back(std::move(indexed[i].item));
  indexed = {};
  base->by_key = std::move(order);
  for (std::size_t i = 0; i < n; ++i) base->by_key[i] = static_cast<std::uint32_t>(i);
  std::ranges::sort(base->by_key, [&](std::uint32_t a, std::uint32_t b) {
    return base->items[a].key() < base->items[b].key();
  });

  auto next = std::make_shared<Generation>();
  next->live.assign(n, true);
  next->base = std::move(base);
  next->stats.indexed_bytes = bytes;
  next->stats.word_count = words;
  next->stats.entry_count = n;
  Prepared prepared;
  prepared.generation_ = std::move(next);
  return prepared;
}

std::expected<SearchCatalog::Prepared, SearchCatalogError> SearchCatalog::prepare(
    std::vector<SearchEntry> entries, std::stop_token stop) const {
  return build(std::move(entries), stop);
}

void SearchCatalog::install(Prepared& prepared) {
  if (!prepared.generation_) return;
  // The generation is shared with nothing yet, so its number can still be given.
  auto next = std::const_pointer_cast<Generation>(std::move(prepared.generation_));
  const std::lock_guard writing(write_mutex_);
  // A prepared generation keeps nothing beside its word index.
  extra_at_.clear();
  std::shared_ptr<const Generation> previous;
  {
    std::lock_guard lock(mutex_);
    next->stats.generation = current_->stats.generation + 1;
    previous = std::exchange(current_, std::move(next));
  }
  prepared.generation_ = std::move(previous);
}

std::expected<void, SearchCatalogError> SearchCatalog::replace(std::vector<SearchEntry> entries) {
  auto prepared = build(std::move(entries), {});
  if (!prepared) return std::unexpected(prepared.error());
  install(*prepared);
  return {};
}

std::expected<void, SearchCatalogError> SearchCatalog::update(
    std::vector<SearchEntry> entries, std::span<const std::string> removed) {
  using Kind = SearchCatalogError::Kind;
  const std::lock_guard writing(write_mutex_);
  if (auto ok = check(entries); !ok) return std::unexpected(ok.error());
  // The catalogue would hold at least the given text.
  std::size_t given = 0;
  for (const auto& e : entries) {
    given += e.title.size() + e.text.size();
    if (given > kMaxIndexedBytes) {
      return std::unexpected(SearchCatalogError{Kind::TooLarge, "more than 1 GiB of text"});
    }
  }
  const auto current = this->current();
  const std::unordered_set<std::string_view> removing(removed.begin(), removed.end());

  // Each entry is indexed first: one whose indexed forms and fields are those its key already has
  // changes nothing.
  std::vector<std::shared_ptr<const Indexed>> fresh;
  for (auto& e : entries) {
    if (!removing.contains(e.key)) {
      fresh.push_back(std::make_shared<const Indexed>(index(std::move(e), nullptr)));
    }
  }

  // The size after the update, decided before anything changes.
  std::size_t count = current->stats.entry_count;
  std::size_t bytes = current->stats.indexed_bytes;
  for (const std::string_view key : removing) {
    if (const Position at = locate(*current, key)) {
      --count;
      bytes -= item_at(*current, at).bytes;
    }
  }
  std::vector<std::shared_ptr<const Indexed>> changed;
  for (auto& e : fresh) {
    const Position at = locate(*current, e->item.key());
    if (at) {
      const Item& before = item_at(*current, at);
      bytes -= before.bytes;
      // Most updates of a mailbox change a flag, which no entry shows: nothing is copied for them.
      if (!same_search(before, e->item)) changed.push_back(e);
    } else {
      ++count;
      changed.push_back(e);
    }
    bytes += e->item.bytes;
  }
  if (count > kMaxEntries) {
    return std::unexpected(SearchCatalogError{Kind::TooLarge, fmt::format("{} entries", count)});
  }
  if (bytes > kMaxIndexedBytes) {
    return std::unexpected(SearchCatalogError{Kind::TooLarge, "more than 1 GiB of text"});
  }
  const bool removes_something = std::ranges::any_of(
      removing, [&](std::string_view key) { return static_cast<bool>(locate(*current, key)); });
  if (!removes_something && changed.empty()) return {};

  // The word index is shared; only which of its items live and the entries beside it are copied.
  auto next = std::make_shared<Generation>(*current);
  auto& extras = next->extras;
  // The entry at `position` leaves the word index's live items, or the entries beside it.
  const auto retire = [&](const Position& position) {
    if (position.slot != kNoSlot) {
      next->live[position.slot] = false;
      ++next->gone;
      return;
    }
    extra_at_.erase(extras[position.extra]->item.key());
    // The order of entries is not seen: ranking breaks every tie by title and then key.
    if (position.extra + 1 != extras.size()) {
      extras[position.extra] = std::move(extras.back());
      extra_at_[extras[position.extra]->item.key()] = position.extra;
    }
    extras.pop_back();
  };
  std::size_t words = current->stats.word_count;
  for (const std::string_view key : removing) {
    const Position at = locate(*next, key);
    if (!at) continue;
    words -= item_at(*next, at).word_count;
    retire(at);
  }
  for (auto& e : changed) {
    words += e->item.word_count;
    if (const Position at = locate(*next, e->item.key())) {
      words -= item_at(*next, at).word_count;
      retire(at);
    }
    // The key is kept as the new entry's own.
    extra_at_.emplace(e->item.key(), extras.size());
    extras.push_back(std::move(e));
  }
  next->stats.indexed_bytes = bytes;
  next->stats.word_count = words;
  publish(std::move(next));
  return {};
}

bool SearchCatalog::better(const Hit& a, const Hit& b) {
  if (a.score != b.score) return a.score > b.score;
  if (a.title_order != b.title_order) return a.title_order < b.title_order;
  // Titles that begin alike are compared whole; one whose forms are not kept is normalised again.
  std::string made_a;
  std::string made_b;
  const std::string& title_a = a.title ? *a.title : (made_a = padded_normalized(a.item->title()));
  const std::string& title_b = b.title ? *b.title : (made_b = padded_normalized(b.item->title()));
  if (title_a != title_b) return title_a < title_b;
  return a.item->key() < b.item->key();
}

SearchCatalog::Matches SearchCatalog::matches(const Generation& generation,
                                              const std::vector<std::string>& words) {
  Matches hits;
  // Every word must match, so an item's total drops to zero for good at the first word it lacks.
  if (const Base* base = generation.base.get(); base != nullptr && base->index.size() > 0) {
    const std::size_t n = base->index.size();
    std::vector<std::uint32_t> total(n, 0);
    std::vector<std::uint8_t> best(n);
    bool first = true;
    for (const std::string& word : words) {
      std::ranges::fill(best, std::uint8_t{0});
      base->index.raise_scores(word, kPlaceScores, best);
      for (std::size_t i = 0; i < n; ++i) {
        total[i] = (first || total[i] != 0) && best[i] != 0 ? total[i] + best[i] : 0;
      }
      first = false;
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (total[i] != 0 && generation.live[i]) {
        hits.indexed.push_back((std::uint64_t{~total[i]} << 32) | i);
      }
    }
  }
  // The longest words are tried first, as they are the likeliest to rule an entry out.
  std::vector<QueryWord> forms(words.begin(), words.end());
  std::ranges::stable_sort(forms, std::ranges::greater{}, &QueryWord::size);
  for (const auto& extra : generation.extras) {
    std::uint32_t score = 0;
    for (const QueryWord& word : forms) {
      const std::uint32_t s = word_score(extra->forms.title, extra->forms.words, word);
      if (s == 0) {
        score = 0;
        break;
      }
      score += s;
    }
    if (score > 0) {
      hits.others.push_back({score, extra->item.title_order, &extra->item, &extra->forms.title});
    }
  }
  return hits;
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

  Matches hits = matches(*generation, words);
  const std::size_t total = std::min(limit, hits.indexed.size() + hits.others.size());
  const std::size_t offset = cursor ? cursor->offset : 0;
  page.total = total;
  if (offset >= total) return page;
  const std::size_t end = offset + std::min(page_size, total - offset);
  // Best first; equal scores by title, then key, so that pages never shuffle between calls. The
  // first `end` of each list are ranked, then merged.
  auto& indexed = hits.indexed;
  const auto first = static_cast<std::ptrdiff_t>(std::min(end, indexed.size()));
  std::ranges::nth_element(indexed, indexed.begin() + first);
  std::sort(indexed.begin(), indexed.begin() + first);
  std::ranges::sort(hits.others, better);
  const Base* base = generation->base.get();
  const auto indexed_hit = [&](std::uint64_t key) {
    const Item& item = base->items[static_cast<std::uint32_t>(key)];
    return Hit{~static_cast<std::uint32_t>(key >> 32), item.title_order, &item, nullptr};
  };
  std::size_t i = 0;
  std::size_t j = 0;
  for (std::size_t at = 0; at < end; ++at) {
    Hit hit{};
    if (j == hits.others.size() ||
        (i < static_cast<std::size_t>(first) && better(indexed_hit(indexed[i]), hits.others[j]))) {
      hit = indexed_hit(indexed[i++]);
    } else {
      hit = hits.others[j++];
    }
    if (at < offset) continue;
    const Item& item = *hit.item;
    const Shown& shown = *item.shown;
    page.results.push_back(
        SearchResult{std::string(item.key()), std::string(item.title()), shown.group, shown.detail,
                     shown.icon, ActionAddress{std::string(item.key()), shown.action}, hit.score});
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
