#include <algorithm>
#include <functional>

#include "base/unicode.hpp"
#include "state/store.hpp"

namespace mail {
namespace {

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether the lowercase of `field` contains `needle` (already lowercase). ASCII text lowercases
// byte by byte, so only text with other characters pays for full Unicode lowercasing.
class Matcher {
 public:
  explicit Matcher(std::string_view needle)
      : needle_(needle), searcher_(needle_.begin(), needle_.end(), Hash{}, Equal{}) {}
  Matcher(const Matcher&) = delete;  // the searcher points into needle_
  Matcher& operator=(const Matcher&) = delete;

  bool found_in(std::string_view field) const {
    if (is_ascii(field)) return std::search(field.begin(), field.end(), searcher_) != field.end();
    return base::unicode::to_lower(field).find(needle_) != std::string::npos;
  }

 private:
  struct Hash {
    std::size_t operator()(char c) const { return std::hash<char>{}(ascii_lower(c)); }
  };
  struct Equal {
    bool operator()(char a, char b) const { return ascii_lower(a) == ascii_lower(b); }
  };

  std::string needle_;
  std::boyer_moore_horspool_searcher<std::string::const_iterator, Hash, Equal> searcher_;
};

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
    if (matcher.found_in(message->subject) || matcher.found_in(message->from.label()) ||
        matcher.found_in(message->from.address) || matcher.found_in(message->text_body)) {
      matches.push_back(message);
    }
  }
  std::ranges::stable_sort(matches, std::ranges::greater{}, &MailMessage::date);
  return matches;
}

}  // namespace mail
