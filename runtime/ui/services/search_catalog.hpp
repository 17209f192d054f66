#pragma once
// A searchable catalogue of one provider's entries (keys, titles, group labels, detail lines,
// icons and searchable text), replaced as a whole and queried page by page. Matching is by
// normalised words: every word of the query must occur in the entry; words found at the start of
// a title word rank first. Thread-safe: a replacement builds a new generation and swaps it in under
// a short lock; a query takes a reference to the current generation and searches it unlocked, so
// a search on another thread always sees one whole generation and never holds up a replacement.
// Generations share the entries they have in common, so updating a few entries costs little more
// than copying one pointer per entry.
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

 private:
  struct Generation;
  struct Position;
  using Positions = std::unordered_map<std::string_view, Position>;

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
    std::unique_ptr<Positions> positions_;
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
  struct Indexed {
    SearchEntry entry;              // without its text, which only the forms below keep
    std::string title;              // normalised, with a blank at each end
    std::uint64_t title_order = 0;  // the title's first bytes, for ranking ties
    // The distinct words of the normalised text, in order of first appearance, with a blank
    // between and at each end: a query word matches exactly where it would in the whole text.
    std::string words;
    std::size_t bytes = 0;       // of title and text as given
    std::size_t word_count = 0;  // of title and text, repeats included
  };

  // The word index over the entries of one replacement. Updates leave it as it is: they mark the
  // items they replace or remove as gone and keep their new entries beside it, until there are
  // enough of those to index everything again.
  struct Base {
    std::vector<std::shared_ptr<const Indexed>> items;
    SearchTokenIndex index;
    // The items in ranking order among equal scores (by title, then key), and each item's place
    // in it: ties among the index's matches are settled without reading their titles.
    std::vector<std::uint32_t> by_rank;
    std::vector<std::uint32_t> rank;
  };
  static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

  struct Generation {
    std::vector<std::shared_ptr<const Indexed>> entries;
    std::shared_ptr<const Base> base;
    std::vector<bool> live;  // per base item: still an entry of this generation
    // The entries the base does not hold; owned through `entries`.
    std::vector<const Indexed*> extras;
    std::size_t gone = 0;  // base items no longer live
    SearchCatalogStats stats;
  };
  // Where a key of the current generation sits: in `entries`, and in the base (or kNoSlot).
  struct Position {
    std::size_t entry = 0;
    std::size_t slot = kNoSlot;
  };
  std::shared_ptr<const Generation> current() const;
  static std::shared_ptr<const Indexed> index(SearchEntry entry);
  // Whether the two search and show alike.
  static bool same_search(const Indexed& a, const Indexed& b);
  std::expected<void, SearchCatalogError> check(std::span<const SearchEntry> entries) const;
  // Indexes every entry of `next` anew, setting each key's position in `positions`.
  static void rebase(Generation& next, Positions& positions);
  // The checked entries indexed as one generation, without publishing it.
  std::expected<Prepared, SearchCatalogError> build(std::vector<SearchEntry> entries,
                                                    const std::stop_token& stop) const;
  void publish(std::shared_ptr<Generation> next);
  struct Hit {
    std::uint32_t score;
    std::uint64_t title_order;
    const Indexed* entry;
  };
  // The matches of the query words in one generation, unsorted: those of the word index as their
  // score's complement above their rank, so that ascending order is ranking order; and those of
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
  // Writers only, one at a time: where each key of the current generation sits.
  std::mutex write_mutex_;
  // Each key is the entry's own, held by the current generation.
  Positions positions_;
};

}  // namespace zelk_ui::search::provider
