/*
 * Bounds action input: bounded_ids filters a list into distinct views of the caller's strings, and
 * sanitize_text repairs, trims, strips controls and cuts text. Both count lengths in code points,
 * not bytes.
 */
#include "mail_actions/bounds.hpp"

#include <algorithm>

#include "base/unicode.hpp"
#include "base/utf8.hpp"

namespace mail::actions {
namespace {

// Covers C0, DEL and C1; sanitize_text handles TAB, LF and CR before it asks.
bool is_control(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

std::vector<std::string_view> bounded_ids(std::span<const std::string> ids) {
  std::vector<std::string_view> out;
  out.reserve(std::min(ids.size(), kMaxActionIds));
  for (const std::string& raw : ids) {
    // The cap counts kept ids, so skipped entries do not use up the 256.
    if (out.size() >= kMaxActionIds) break;
    // Dropped rather than repaired: a view cannot point at repaired text.
    if (!base::utf8::is_valid(raw)) continue;
    const std::string_view id = base::unicode::trim(raw);
    if (id.empty() || base::utf8::count(id) > kMaxIdChars) continue;
    // Linear search; with at most 256 kept ids this stays bounded.
    if (std::find(out.begin(), out.end(), id) != out.end()) continue;
    out.push_back(id);
  }
  return out;
}

std::string sanitize_text(std::string_view text, std::size_t limit, TextLines lines) {
  std::string out;
  if (limit == 0) return out;
  const std::string repaired = base::utf8::repair(text);
  std::size_t kept = 0;
  for (char32_t c : base::utf8::decode(base::unicode::trim(repaired))) {
    if (c == U'\t' || c == U'\n' || c == U'\r') {
      if (lines == TextLines::Single) c = U' ';
    } else if (is_control(c)) {
      continue;
    }
    base::utf8::append(out, c);
    // Counted after appending, so a limit of 3 turns "abcd" into "abc".
    if (++kept == limit) break;
  }
  return out;
}

}  // namespace mail::actions
