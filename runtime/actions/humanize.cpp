#include "actions/humanize.hpp"

#include <cctype>

namespace zelk_actions {
namespace {

bool is_upper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool is_lower_or_digit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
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
    words.push_back(is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c);
  }
  while (!words.empty() && words.back() == ' ') words.pop_back();
  if (!words.empty() && words[0] >= 'a' && words[0] <= 'z') {
    words[0] = static_cast<char>(words[0] - 'a' + 'A');
  }
  return words;
}

}  // namespace zelk_actions
