#include <algorithm>
#include <cstring>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "state/store.hpp"

namespace mail {
namespace {

bool is_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// U+0130 and U+212A are the only characters outside ASCII whose lowercase holds ASCII letters:
// "i" (followed by U+0307) and "k". Only a needle with those letters can meet them.
struct AsciiFromLowering {
  bool dotted_i = false;
  bool kelvin = false;

  explicit AsciiFromLowering(std::string_view needle)
      : dotted_i(needle.find('i') != std::string_view::npos),
        kelvin(needle.find('k') != std::string_view::npos) {}

  bool possible_in(std::string_view text) const {
    return (dotted_i && text.find("\xC4\xB0") != std::string_view::npos) ||
           (kelvin && text.find("\xE2\x84\xAA") != std::string_view::npos);
  }
};

// The longest run of ASCII bytes in the text.
std::string longest_ascii_run(std::string_view text) {
  std::string_view best;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || static_cast<unsigned char>(text[i]) >= 0x80) {
      if (i - start > best.size()) best = text.substr(start, i - start);
      start = i + 1;
    }
  }
  return std::string(best);
}

// How common a pattern byte is in mail text; candidates are searched by the least common one.
int commonness(char c) {
  constexpr std::string_view kLettersByFrequency = "zqjxkvbywgpfmucdlhrsnioate";
  if (c == ' ') return 100;
  if (const auto at = kLettersByFrequency.find(c); at != std::string_view::npos) {
    return static_cast<int>(at);
  }
  return static_cast<unsigned char>(c) >= 0x80 ? 15 : 8;
}

// Finds a pattern (ASCII letters lowercase) in text whose ASCII letters may be in either case.
// memchr over the pattern's least common byte, in both cases, gives the candidates.
class CaselessFinder {
 public:
  explicit CaselessFinder(std::string pattern) : pattern_(std::move(pattern)) {
    for (std::size_t i = 1; i < pattern_.size(); ++i) {
      if (commonness(pattern_[i]) < commonness(pattern_[anchor_])) anchor_ = i;
    }
    if (!pattern_.empty()) {
      lower_ = pattern_[anchor_];
      upper_ = lower_ >= 'a' && lower_ <= 'z' ? static_cast<char>(lower_ - 'a' + 'A') : lower_;
    }
  }

  bool found_in(std::string_view text) const {
    const std::size_t m = pattern_.size();
    if (m == 0) return true;
    if (text.size() < m) return false;
    // The anchor byte of a match lies between these two.
    const char* from = text.data() + anchor_;
    const char* const end = text.data() + (text.size() - m + anchor_) + 1;
    const auto next = [&](const char* at, char c) {
      const void* found = std::memchr(at, c, static_cast<std::size_t>(end - at));
      return found ? static_cast<const char*>(found) : end;
    };
    const char* next_lower = next(from, lower_);
    const char* next_upper = upper_ == lower_ ? end : next(from, upper_);
    while (next_lower != end || next_upper != end) {
      const char* candidate = std::min(next_lower, next_upper);
      if (matches_at(candidate - anchor_)) return true;
      if (candidate == next_lower) next_lower = next(candidate + 1, lower_);
      if (candidate == next_upper) next_upper = next(candidate + 1, upper_);
    }
    return false;
  }

 private:
  bool matches_at(const char* start) const {
    for (std::size_t i = 0; i < pattern_.size(); ++i) {
      if (base::ascii::to_lower(start[i]) != pattern_[i]) return false;
    }
    return true;
  }

  std::string pattern_;
  std::size_t anchor_ = 0;
  char lower_ = 0;
  char upper_ = 0;
};

// Whether the Unicode lowercase of a field contains the needle (itself lowercase). Lowercasing
// keeps ASCII in ASCII and, but for two characters, everything else out of it. So an ASCII
// needle, or the ASCII part of any needle, is found in the field comparing ASCII letters without
// case; full lowercasing is paid only where that cannot decide.
class Matcher {
 public:
  explicit Matcher(std::string_view needle)
      : needle_(needle),
        needle_is_ascii_(is_ascii(needle)),
        whole_(std::string(needle)),
        ascii_part_(longest_ascii_run(needle)),
        lowering_(needle) {}

  bool found_in(std::string_view field) const {
    // The needle's characters are lowercase already: finding them as they are is a match.
    if (whole_.found_in(field)) return true;
    if (needle_is_ascii_) {
      if (!lowering_.possible_in(field)) return false;
    } else {
      if (is_ascii(field)) return false;
      if (!lowering_.possible_in(field) && !ascii_part_.found_in(field)) return false;
    }
    return base::unicode::to_lower(field).find(needle_) != std::string::npos;
  }

 private:
  std::string needle_;
  bool needle_is_ascii_;
  CaselessFinder whole_;
  CaselessFinder ascii_part_;  // the longest ASCII run of the needle
  AsciiFromLowering lowering_;
};

// Contact::label without building a string for every message examined.
std::string_view sender_label(const Contact& from) {
  return from.name && !from.name->empty() ? std::string_view(*from.name)
                                          : std::string_view(from.address);
}

}  // namespace

std::vector<const MailMessage*> MailStore::search(std::string_view query, SearchFolder folder,
                                                  std::size_t scan_limit,
                                                  std::size_t result_limit) const {
  std::vector<const MailMessage*> matches;
  const std::string needle = base::unicode::to_lower(base::unicode::trim(query));
  if (needle.empty() || scan_limit == 0 || result_limit == 0) return matches;
  const Matcher matcher(needle);
  std::size_t examined = 0;
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    const MailMessage* message = get(*it);
    if (message == nullptr || !folder.admits(*message)) continue;
    if (examined == scan_limit || matches.size() == result_limit) break;
    ++examined;
    if (matcher.found_in(message->subject) || matcher.found_in(sender_label(message->from)) ||
        matcher.found_in(message->from.address) || matcher.found_in(message->text_body)) {
      matches.push_back(message);
    }
  }
  std::ranges::stable_sort(matches, std::ranges::greater{}, &MailMessage::date);
  return matches;
}

}  // namespace mail
