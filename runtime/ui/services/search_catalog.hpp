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
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

  const std::string& name() const { return name_; }
  void set_replace_check(ReplaceCheck check);

  // Replaces every entry. Refused, leaving the previous entries, when a key is empty, differs
  // from its action's resource or repeats, or the whole is too large.
  std::expected<void, SearchCatalogError> replace(std::vector<SearchEntry> entries);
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
    SearchEntry entry;
    std::string title;              // normalised, with a blank at each end
    std::uint64_t title_order = 0;  // the title's first bytes, for ranking ties
    // The distinct words of the normalised text, in order of first appearance, with a blank
    // between and at each end: a query word matches exactly where it would in the whole text.
    std::string words;
    std::size_t bytes = 0;       // of title and text as given
    std::size_t word_count = 0;  // of title and text, repeats included
  };

  // A run of consecutive entries whose titles and words lie back to back in one string, so that
  // a query reads memory in order. Generations share the runs whose entries they share.
  struct Chunk {
    struct Span {
      std::size_t title;
      std::size_t words;
      std::size_t end;
    };
    std::vector<std::shared_ptr<const Indexed>> items;
    std::vector<Span> spans;
    std::string haystack;
  };
  static constexpr std::size_t kChunkEntries = 128;

  struct Generation {
    std::vector<std::shared_ptr<const Indexed>> entries;
    std::vector<std::shared_ptr<const Chunk>> chunks;  // entries in runs of kChunkEntries
    SearchCatalogStats stats;
  };
  std::shared_ptr<const Generation> current() const;
  static std::shared_ptr<const Indexed> index(SearchEntry entry);
  std::expected<void, SearchCatalogError> check(std::span<const SearchEntry> entries) const;
  // Lays the entries out in runs, reusing the current generation's runs that did not change,
  // and makes `next` the current generation.
  void publish(std::shared_ptr<Generation> next);

  std::string name_;
  mutable std::mutex mutex_;
  std::shared_ptr<const Generation> current_;
  ReplaceCheck check_;
  // Writers only, one at a time: where each key of the current generation sits.
  std::mutex write_mutex_;
  std::unordered_map<std::string, std::size_t> positions_;
};

}  // namespace zelk_ui::search::provider
