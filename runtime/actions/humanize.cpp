#include "actions/humanize.hpp"

#include "base/ascii.hpp"

namespace zelk_actions {
namespace {

using base::ascii::is_upper;
bool is_lower_or_digit(char c) {
  return base::ascii::is_lower(c) || base::ascii::is_digit(c);
}

}  // namespace

std::string humanize_identifier(std::string_view id) {
  std::string words;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    if (c == '_' || c == '-' || c == ' ' || c == '.') {
      if (!words.empty() && words.back() != ' ') words.push_back(' ');
      continue;
    }
    // A word starts at a capital after a small letter ("tRead") or at the last capital of a run
    // that a small letter follows ("HTMLBody" gives "html body").
    const bool boundary =
        is_upper(c) && i > 0 &&
        (is_lower_or_digit(id[i - 1]) ||
         (is_upper(id[i - 1]) && i + 1 < id.size() && is_lower_or_digit(id[i + 1])));
    if (boundary && !words.empty() && words.back() != ' ') words.push_back(' ');
    words.push_back(base::ascii::to_lower(c));
  }
  while (!words.empty() && words.back() == ' ') words.pop_back();
  if (!words.empty()) words[0] = base::ascii::to_upper(words[0]);
  return words;
}

}  // namespace zelk_actions
