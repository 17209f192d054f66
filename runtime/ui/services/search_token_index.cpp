/*
 * Builds an inverted index over padded item texts and raises per-item scores for one query word.
 * The constructor numbers each distinct word in first-seen order, keeps one posting per word and
 * item, writes the words into one blank-separated dictionary string, groups the postings by word
 * with a counting sort and packs each group as varint deltas. raise_scores searches that
 * dictionary with QueryWord, maps each hit to its word through starts_ and decodes that word's
 * postings into best.
 */
#include "ui/services/search_token_index.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace zelk_ui::search::provider {

QueryWord::QueryWord(std::string_view word) : word_(word) {
  // A letter earlier in this string gets a lower rank. Any character not listed ranks 0. Because
  // the comparison below is strict, the earliest of several tied letters stays the anchor.
  constexpr std::string_view kLettersByFrequency = "zqjxkvbywgpfmucdlhrsnioate";
  const auto commonness = [&](char c) {
    const auto at = kLettersByFrequency.find(c);
    return at == std::string_view::npos ? 0 : static_cast<int>(at);
  };
  for (std::size_t i = 1; i < word_.size(); ++i) {
    if (commonness(word_[i]) < commonness(word_[anchor_])) anchor_ = i;
  }
}

std::size_t QueryWord::find_in(std::string_view text, std::size_t from) const {
  const std::size_t n = word_.size();
  if (n == 0 || text.size() < n || from > text.size() - n) return std::string_view::npos;
  const char* at = text.data() + from + anchor_;
  // at and last point at the anchor letter, not the word start; last is where that letter sits
  // when the word ends the text. E.g. "ox" (anchor 1) in " box ": at is index 1 and last is 4.
  // memchr finds 'x' at 3, start 2 matches, and 2 is returned.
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

SearchTokenIndex::SearchTokenIndex(std::span<const Source> items) : items_(items.size()) {
  std::unordered_map<std::string_view, std::uint32_t> ids;
  std::vector<std::string_view> words;
  // Per word: the last item it was met in (plus one) and where that item's posting lies.
  std::vector<std::uint32_t> last_item;
  std::vector<std::size_t> last_pair;
  std::vector<std::uint64_t> pairs;  // the word in the high half, the posting in the low
  const auto add = [&](std::string_view padded, std::uint32_t item, bool title) {
    // Position 0 is the leading blank, and empty runs between doubled blanks are skipped. The
    // views point into the caller's strings, so those must outlive the constructor; the dictionary
    // copies them later.
    for (std::size_t start = 1; start < padded.size();) {
      std::size_t end = padded.find(' ', start);
      if (end == std::string_view::npos) end = padded.size();
      if (end > start) {
        const std::string_view word = padded.substr(start, end - start);
        const auto [it, inserted] = ids.try_emplace(word, static_cast<std::uint32_t>(words.size()));
        if (inserted) {
          words.push_back(word);
          last_item.push_back(0);
          last_pair.push_back(0);
        }
        const std::uint32_t id = it->second;
        // Storing item + 1 lets 0 mean not yet seen, so item 0 is still told apart. A repeat in
        // the same item adds no posting. Titles go in before texts, so a word in both keeps one
        // posting with its low bit set.
        if (last_item[id] != item + 1) {
          last_item[id] = item + 1;
          last_pair[id] = pairs.size();
          pairs.push_back((std::uint64_t{id} << 32) | (std::uint64_t{item} * 2));
        }
        if (title) pairs[last_pair[id]] |= 1;
      }
      start = end + 1;
    }
  };
  for (std::size_t i = 0; i < items.size(); ++i) {
    add(items[i].title, static_cast<std::uint32_t>(i), true);
    add(items[i].words, static_cast<std::uint32_t>(i), false);
  }

  std::size_t bytes = 1;
  for (const std::string_view word : words) bytes += word.size() + 1;
  dictionary_.reserve(bytes);
  dictionary_ += ' ';
  starts_.reserve(words.size() + 1);
  for (const std::string_view word : words) {
    starts_.push_back(static_cast<std::uint32_t>(dictionary_.size()));
    dictionary_ += word;
    dictionary_ += ' ';
  }
  starts_.push_back(static_cast<std::uint32_t>(dictionary_.size()));

  // Grouped by word keeping the item order: a counting sort.
  std::vector<std::uint32_t> first(words.size() + 1, 0);
  // E.g. ids 0, 1, 0 for items 0, 1, 2 count [0, 2, 1] and sum to [0, 2, 3]. That places item 0
  // and item 2 for word 0, then item 1 for word 1. Pairs come in item order, so each group
  // ascends.
  for (const std::uint64_t pair : pairs) ++first[(pair >> 32) + 1];
  for (std::size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
  std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
  std::vector<std::uint32_t> postings(pairs.size());
  for (const std::uint64_t pair : pairs) {
    postings[next[pair >> 32]++] = static_cast<std::uint32_t>(pair);
  }
  pairs = {};
  next = {};

  first_.reserve(first.size());
  postings_.reserve(postings.size() + postings.size() / 4);
  for (std::size_t id = 0; id + 1 < first.size(); ++id) {
    first_.push_back(static_cast<std::uint32_t>(postings_.size()));
    std::uint32_t previous = 0;
    for (std::uint32_t p = first[id]; p < first[id + 1]; ++p) {
      // previous restarts at 0 for each word. E.g. a delta of 300 is written as 0xAC (the low
      // seven bits 0x2C plus the top bit), then 0x02.
      std::uint32_t delta = postings[p] - previous;
      previous = postings[p];
      while (delta >= 0x80) {
        postings_.push_back(static_cast<std::uint8_t>(delta | 0x80));
        delta >>= 7;
      }
      postings_.push_back(static_cast<std::uint8_t>(delta));
    }
  }
  first_.push_back(static_cast<std::uint32_t>(postings_.size()));
  postings_.shrink_to_fit();
}

void SearchTokenIndex::raise_scores(std::string_view word, const PlaceScores& scores,
                                    std::span<std::uint8_t> best) const {
  const QueryWord query(word);
  const std::string_view dictionary = dictionary_;
  for (std::size_t at = query.find_in(dictionary, 0); at != std::string_view::npos;) {
    // The dictionary starts with a blank, so an occurrence lies after the first word's start.
    const auto next = std::ranges::upper_bound(starts_, static_cast<std::uint32_t>(at));
    const auto id = static_cast<std::size_t>(next - starts_.begin()) - 1;
    // A word's first occurrence is its best: only one at the word's start is better than inside.
    Found place = Found::Inside;
    if (at == starts_[id]) {
      place = dictionary[at + word.size()] == ' ' ? Found::WholeWord : Found::WordStart;
    }
    const std::uint8_t in_text = scores[static_cast<std::size_t>(place)];
    const std::uint8_t in_title = scores[4 + static_cast<std::size_t>(place)];
    const std::uint8_t* p = postings_.data() + first_[id];
    const std::uint8_t* const end = postings_.data() + first_[id + 1];
    std::uint32_t posting = 0;
    while (p < end) {
      std::uint32_t delta = *p & 0x7f;
      // Each byte's low seven bits shift in 7 places further up; a set top bit means another byte
      // follows.
      for (int shift = 7; (*p++ & 0x80) != 0; shift += 7) {
        delta |= static_cast<std::uint32_t>(*p & 0x7f) << shift;
      }
      posting += delta;
      std::uint8_t& slot = best[posting >> 1];
      // The low bit picks the title score; e.g. a WordStart in a title reads scores[6].
      slot = std::max(slot, (posting & 1) != 0 ? in_title : in_text);
    }
    // Resuming at the next word's start skips later hits inside the same word. After the last
    // word, *next is the dictionary's size, so find_in gives npos.
    at = query.find_in(dictionary, *next);
  }
}

}  // namespace zelk_ui::search::provider
