#include <string.h>

#include <algorithm>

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

// Whether the Unicode lowercase of a field contains the needle (itself lowercase). Lowercasing
// keeps ASCII in ASCII and, but for two characters, everything else out of it. So an ASCII
// needle, or the ASCII part of any needle, is found in the field with only its ASCII letters
// lowered; full lowercasing is paid only where that cannot decide.
class Matcher {
 public:
  explicit Matcher(std::string_view needle)
      : needle_(needle),
        needle_is_ascii_(is_ascii(needle)),
        ascii_part_(longest_ascii_run(needle)),
        lowering_(needle) {}

  bool found_in(std::string_view field) const {
    const bool field_is_ascii = fold(field);
    // The needle's characters are lowercase already: finding them in the folded field is a match.
    if (folded_contains(needle_)) return true;
    if (field_is_ascii) return false;
    if (!lowering_.possible_in(field)) {
      if (needle_is_ascii_ || !folded_contains(ascii_part_)) return false;
    }
    return base::unicode::to_lower(field).find(needle_) != std::string::npos;
  }

 private:
  // Copies the field with ASCII letters lowered; tells whether it was all ASCII.
  bool fold(std::string_view field) const {
    folded_.resize(field.size());
    const auto* in = reinterpret_cast<const unsigned char*>(field.data());
    auto* out = reinterpret_cast<unsigned char*>(folded_.data());
    const std::size_t n = field.size();
    unsigned char high = 0;
    // Local pointers and a branch-free body let the compiler vectorize this loop.
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned char c = in[i];
      high |= c;
      out[i] = static_cast<unsigned char>(c | ((static_cast<unsigned char>(c - 'A') < 26) << 5));
    }
    return high < 0x80;
  }

  bool folded_contains(std::string_view pattern) const {
    return pattern.empty() ||
           ::memmem(folded_.data(), folded_.size(), pattern.data(), pattern.size()) != nullptr;
  }

  std::string needle_;
  bool needle_is_ascii_;
  std::string ascii_part_;  // the longest ASCII run of the needle
  AsciiFromLowering lowering_;
  mutable std::string folded_;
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
