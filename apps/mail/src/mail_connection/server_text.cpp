/*
 * Repairs peer text as UTF-8, drops its control characters and keeps at most max_chars code points
 * of what is left.
 */
#include "mail_connection/server_text.hpp"

#include "base/utf8.hpp"

namespace mail {

std::string display_text(std::string_view peer_text, std::size_t max_chars) {
  const std::u32string chars = base::utf8::decode(base::utf8::repair(peer_text));
  std::string out;
  std::size_t kept = 0;
  for (const char32_t c : chars) {
    if (kept == max_chars) break;
    // This covers C0, DEL and C1 codes, tabs and newlines included.
    const bool control = c < 0x20 || (c >= 0x7f && c <= 0x9f);
    if (control) continue;
    base::utf8::append(out, c);
    ++kept;
  }
  return out;
}

}  // namespace mail
