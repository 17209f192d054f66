#pragma once
// The catalogue's word index: every distinct word of a set of normalised titles and texts, each
// with the items it occurs in. A query word is looked for in the dictionary of distinct words
// only, and each word that holds it hands its items their score, so a query costs what its
// matches cost rather than what the whole catalogue holds. Immutable once built.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelk_ui::search::provider {

// Where a query word lies in a padded normalised text, worst to best. The word holds no blank, so
// each occurrence lies inside one word of the text.
enum class Found : std::uint8_t { Nowhere, Inside, WordStart, WholeWord };

// A score for each place: [Found] in a text word, [4 + Found] in a title word. A title score must
// outrank every text score.
using PlaceScores = std::array<std::uint8_t, 8>;

class SearchTokenIndex {
 public:
  // Padded normalised forms (a blank at each end, one between words).
  struct Source {
    std::string_view title;
    std::string_view words;
  };

  SearchTokenIndex() = default;
  explicit SearchTokenIndex(std::span<const Source> items);

  std::size_t size() const { return items_; }

  // Raises best[i] to the score of `word`'s best place in item i: the title's place when the word
  // is in the title, else the text's. Items without the word keep their value.
  void raise_scores(std::string_view word, const PlaceScores& scores,
                    std::span<std::uint8_t> best) const;

 private:
  std::size_t items_ = 0;
  // The distinct words, each once, blank-separated with a blank at each end; word i starts at
  // starts_[i], and starts_ ends with the dictionary's size.
  std::string dictionary_;
  std::vector<std::uint32_t> starts_;
  // Word i's items lie in the bytes postings_[first_[i], first_[i + 1]), ascending, each the item
  // times two, plus one when the word is in the item's title. Each is written as its difference
  // from the one before (the first from zero), seven bits a byte, low bits first, the top bit set
  // on every byte but the last: most words occur in items close together, so most take one byte.
  // The offsets fit: an item takes at most three bytes, and the catalogue holds under 2^29 words.
  std::vector<std::uint32_t> first_;
  std::vector<std::uint8_t> postings_;
};

// The first occurrence of `word` in `text` at or after `from`, or npos. Searches by the word's
// least common letter, so that memchr stops at few places that are not a match.
class QueryWord {
 public:
  explicit QueryWord(std::string_view word);
  std::size_t size() const { return word_.size(); }
  std::string_view text() const { return word_; }
  std::size_t find_in(std::string_view text, std::size_t from) const;

 private:
  std::string_view word_;
  std::size_t anchor_ = 0;
};

}  // namespace zelk_ui::search::provider
