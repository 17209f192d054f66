/*
 * Pulls message identifiers out of raw header values. Each public function first unfolds the
 * value. It then either cuts out bracketed identifiers with trim_brackets_and_space or takes the
 * trimmed text. Each result is repaired to valid UTF-8.
 */
#include "ingest/identifiers.hpp"

#include "base/utf8.hpp"
#include "records/text_trim.hpp"

namespace mail::ingest {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Only leading "<" are stripped. Callers cut at ">" first, so no closing bracket is left to strip.
std::string_view trim_brackets_and_space(std::string_view text) {
  while (!text.empty() && (text.front() == '<' || is_space(text.front()))) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string unfold(std::string_view raw_value) {
  std::string out;
  out.reserve(raw_value.size());
  std::size_t start = 0;
  // Each CR and each LF is dropped on its own, so "a\r\n b" becomes "a b".
  for (std::size_t brk = raw_value.find_first_of("\r\n"); brk != std::string_view::npos;
       brk = raw_value.find_first_of("\r\n", start)) {
    out.append(raw_value.substr(start, brk - start));
    start = brk + 1;
  }
  out.append(raw_value.substr(start));
  return out;
}

std::optional<std::string> message_id_text(std::string_view raw_value) {
  const std::string text = unfold(raw_value);
  std::string_view view = text;
  const std::size_t open = view.find('<');
  if (open != std::string_view::npos) {
    view = view.substr(open);
    // Only the first bracketed identifier is used; later ones are ignored.
    view = trim_brackets_and_space(view.substr(0, view.find('>')));
  } else {
    view = trim_text(view);
  }
  if (view.empty()) return std::nullopt;
  return base::utf8::repair(view);
}

std::vector<std::string> identifier_list(std::string_view raw_value) {
  const std::string text = unfold(raw_value);
  std::string_view view = text;
  std::vector<std::string> ids;
  if (view.find('<') == std::string_view::npos) {
    const std::string_view bare = trim_text(view);
    if (!bare.empty()) ids.push_back(base::utf8::repair(bare));
    return ids;
  }
  std::size_t pos = 0;
  while ((pos = view.find('<', pos)) != std::string_view::npos) {
    const std::size_t close = view.find('>', pos);
    const std::size_t end = close == std::string_view::npos ? view.size() : close;
    const std::string_view inner = trim_brackets_and_space(view.substr(pos, end - pos));
    if (!inner.empty()) ids.push_back(base::utf8::repair(inner));
    // A "<" with no ">" takes the rest of the value. pos then equals the size, which ends the
    // loop.
    pos = end;
  }
  return ids;
}

}  // namespace mail::ingest
