#pragma once
// A searchable catalogue of one provider's entries (keys, titles, group labels, detail lines,
// icons and searchable text), replaced as a whole and queried page by page. Matching is by
// normalised words: every word of the query must occur in the entry; words found at the start of
// a title word rank first. Thread-safe: a replacement builds a new generation and swaps it in under
// a short lock; a query takes a reference to the current generation and searches it unlocked, so
// a search on another thread always sees one whole generation and never holds up a replacement.
// What an entry matches is kept only in the word index (its text is not kept); what its results
// show is kept once for all entries that show alike. An update keeps its entries beside the word
// index and shares the index with the generation before it, so it costs what its entries cost.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/services/search_token_index.hpp"

namespace zelk_ui::search::provider {

// The resource and action that opening a result invokes.
struct ActionAddress {
  std::string resource;
  std::string action;
  friend bool operator==(const ActionAddress&, const ActionAddress&) = default;
};

struct SearchEntry {
  std::string key;
  std::string text;  // what the query is matched against, besides the title
  std::string title;
  std::string group;
  std::string detail;
  int icon = -1;
  ActionAddress action;
  friend bool operator==(const SearchEntry&, const SearchEntry&) = default;
};

struct SearchResult {
  std::string key;
  std::string title;
  std::string group;
  std::string detail;
  int icon = -1;
  ActionAddress action;
  std::uint32_t score = 0;
  friend bool operator==(const SearchResult&, const SearchResult&) = default;
};

// Where a paged query continues. Only valid for the catalogue generation and the query it came
// from; a cursor that outlived a replacement is not current any more.
struct SearchCursor {
  std::uint64_t generation = 0;
  std::uint64_t query_hash = 0;
  std::size_t offset = 0;
  friend bool operator==(const SearchCursor&, const SearchCursor&) = default;
};

struct SearchPage {
  std::vector<SearchResult> results;
  std::optional<SearchCursor> next;  // none on the last page
  std::size_t total = 0;             // matches in the whole ranked list (capped by the limit)
};

struct SearchCatalogStats {
  std::uint64_t generation = 0;  // replacements so far
  std::size_t indexed_bytes = 0;
  std::size_t word_count = 0;
  std::size_t entry_count = 0;
  // Entries kept beside the word index since it was built, and those it holds that are gone: what
  // a query reads entry by entry, or skips.
  std::size_t unindexed = 0;
};

struct SearchCatalogError {
  enum class Kind : std::uint8_t { EmptyKey, KeyNotResource, DuplicateKey, TooLarge, Refused };
  Kind kind = Kind::Refused;
  std::string detail;  // the offending key, or the refusal's reason
  std::string display() const;
};

// Lower-cased (full Unicode mapping), every character that is not a letter or a digit made a
// blank, runs of blanks collapsed, no blank at either end.
std::string normalize_search_text(std::string_view text);
// The distinct words of a normalised text, in order of first appearance.
std::vector<std::string> index_tokens(std::string_view normalized);

class SearchCatalog {
 public:
  // Checked on every replacement before anything changes; tests use it to make one fail.
  using ReplaceCheck =
      std::function<std::expected<void, SearchCatalogError>(std::span<const SearchEntry>)>;

  static constexpr std::size_t kMaxEntries = 1'000'000;
  static constexpr std::size_t kMaxIndexedBytes = std::size_t{1} << 30;

  explicit SearchCatalog(std::string name);

  // How many entries beside the word index, and gone from it, a catalogue of `entries` keeps
  // before it is worth indexing everything again: a query reads each of them whole. Updates never
  // index everything; their owner replaces the catalogue (prepare and install, or replace) when
  // `stats().unindexed` passes this.
  static constexpr std::size_t unindexed_limit(std::size_t entries) { return 1'024 + entries / 32; }

 private:
  struct Generation;

 public:
  // A whole catalogue indexed apart from any catalogue, to be installed in one step. What
  // `install` leaves behind comes back in it, so that its owner can free it on another thread.
  class Prepared {
   public:
    Prepared();
    Prepared(Prepared&&) noexcept;
    Prepared& operator=(Prepared&&) noexcept;
    ~Prepared();
    std::size_t entry_count() const;

   private:
    friend class SearchCatalog;
    std::shared_ptr<const Generation> generation_;
  };

  const std::string& name() const { return name_; }
  void set_replace_check(ReplaceCheck check);

  // Replaces every entry. Refused, leaving the previous entries, when a key is empty, differs
  // from its action's resource or repeats, or the whole is too large.
  std::expected<void, SearchCatalogError> replace(std::vector<SearchEntry> entries);
  // The work of `replace` without changing this catalogue, for any thread; refused as `replace`
  // is, and as Refused once `stop` is requested. Checked against this catalogue's replace check.
  std::expected<Prepared, SearchCatalogError> prepare(std::vector<SearchEntry> entries,
                                                      std::stop_token stop = {}) const;
  // Replaces every entry with the prepared ones at the cost of a swap; the previous entries come
  // back in `prepared`.
  void install(Prepared& prepared);
  // Puts each entry in place of the one with its key (or adds it) and removes the entries of
  // `removed` keys (missing ones are ignored); a key both put and removed is removed. Refused as
  // `replace` is, checking only the given entries, and leaving everything as it was. An update
  // that changes nothing makes no new generation, so cursors stay current.
  std::expected<void, SearchCatalogError> update(std::vector<SearchEntry> entries,
                                                 std::span<const std::string> removed);

  // One page of the ranked matches of `text`. Without a cursor the first page; with one, the page
  // it points to. The ranked list is cut at `limit`; a page holds at most `page_size` results. A
  // cursor that is not current or belongs to another query gives an empty page.
  SearchPage query_page(std::string_view text, std::optional<SearchCursor> cursor,
                        std::size_t page_size, std::size_t limit) const;
  SearchCatalogStats stats() const;
  bool cursor_is_current(const SearchCursor& cursor) const;

 private:
  // What results show besides the key and the title, kept once for the entries that show alike.
  struct Shown {
    std::string group;
    std::string detail;
    int icon = -1;
    std::string action;
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  // One entry as kept: what its results show and what ranks it. What it matches lies in the word
  // index, or for an entry beside it, in its forms.
  struct Item {
    std::string text;  // the key, then the title: one allocation for both
    std::size_t key_size = 0;
    std::shared_ptr<const Shown> shown;
    std::uint64_t title_order = 0;  // the normalised title's first bytes, for ranking ties
    std::uint64_t words_hash = 0;   // of the distinct words of the text, to tell a change
    std::uint32_t bytes = 0;        // of title and text as given
    std::uint32_t word_count = 0;   // of title and text, repeats included
    std::string_view key() const { return std::string_view(text).substr(0, key_size); }
    std::string_view title() const { return std::string_view(text).substr(key_size); }
  };
  // The normalised forms an entry is matched and ranked by.
  struct Forms {
    std::string title;  // normalised, with a blank at each end
    // The distinct words of the normalised text, in order of first appearance, with a blank
    // between and at each end: a query word matches exactly where it would in the whole text.
    std::string words;
  };
  // An entry with its forms: kept so for the entries of updates, beside the word index.
  struct Indexed {
    Item item;
    Forms forms;
  };
  class ShownTable;

  // The entries of one replacement, in ranking order among equal scores (by title, then key), with
  // their word index: ties among the index's matches are settled by their place alone.
  struct Base {
    std::vector<Item> items;
    SearchTokenIndex index;
    std::vector<std::uint32_t> by_key;  // the items ordered by key, for writers to find a key
  };
  static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

  struct Generation {
    std::shared_ptr<const Base> base;
    std::vector<bool> live;  // per base item: still an entry of this generation
    // The entries the base does not hold, in no order.
    std::vector<std::shared_ptr<const Indexed>> extras;
    std::size_t gone = 0;  // base items no longer live
    SearchCatalogStats stats;
  };
  // Where a key of a generation sits: in the base, or among the entries beside it.
  struct Position {
    std::size_t slot = kNoSlot;
    std::size_t extra = kNoSlot;
    explicit operator bool() const { return slot != kNoSlot || extra != kNoSlot; }
  };
  std::shared_ptr<const Generation> current() const;
  // The entry's forms and what it keeps, its shown fields shared through `shown` when given.
  static Indexed index(SearchEntry entry, ShownTable* shown);
  // Whether the two search and show alike.
  static bool same_search(const Item& a, const Item& b);
  std::expected<void, SearchCatalogError> check(std::span<const SearchEntry> entries) const;
  // The checked entries indexed as one generation, without publishing it.
  std::expected<Prepared, SearchCatalogError> build(std::vector<SearchEntry> entries,
                                                    const std::stop_token& stop) const;
  // Where `key` sits in `generation`, which is the current one or its successor being made.
  Position locate(const Generation& generation, std::string_view key) const;
  static const Item& item_at(const Generation& generation, const Position& position);
  void publish(std::shared_ptr<Generation> next);
  struct Hit {
    std::uint32_t score;
    std::uint64_t title_order;
    const Item* item;
    const std::string* title;  // the normalised title when kept; else made when a tie needs it
  };
  // The matches of the query words in one generation, unsorted: those of the word index as their
  // score's complement above their slot, so that ascending order is ranking order; and those of
  // the entries beside it.
  struct Matches {
    std::vector<std::uint64_t> indexed;
    std::vector<Hit> others;
  };
  static Matches matches(const Generation& generation, const std::vector<std::string>& words);
  // Whether `a` ranks before `b`: best score first; equal scores by title, then key.
  static bool better(const Hit& a, const Hit& b);

  std::string name_;
  mutable std::mutex mutex_;
  std::shared_ptr<const Generation> current_;
  ReplaceCheck check_;
  // Writers only, one at a time: where each key beside the current generation's word index sits
  // among its extras. Each key is the entry's own, held by the current generation.
  std::mutex write_mutex_;
  std::unordered_map<std::string_view, std::size_t> extra_at_;
};

}  // namespace zelk_ui::search::provider
