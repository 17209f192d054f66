/*
 * Splits a draft's address field into contacts. parse_recipients repairs invalid UTF-8, cuts the
 * text at each separator, trims each piece and drops the empty ones. parse_recipient then reads
 * each remaining piece either as a name with an address in angle brackets or as a bare address.
 */
#include "outgoing/recipients.hpp"

#include <string>

#include "base/unicode.hpp"
#include "base/utf8.hpp"

namespace mail::outgoing {

std::vector<Contact> parse_recipients(std::string_view raw) {
  // Trimming needs valid UTF-8; a broken sequence becomes U+FFFD and fails the address checks.
  const std::string repaired = base::utf8::is_valid(raw) ? std::string() : base::utf8::repair(raw);
  const std::string_view text = repaired.empty() ? raw : std::string_view(repaired);
  std::vector<Contact> out;
  std::size_t start = 0;
  // The `<=` lets an empty text run through once. E.g. "a, ;b" yields "a", "" and "b"; the empty
  // piece is dropped.
  while (start <= text.size()) {
    const std::size_t end = text.find_first_of(",;", start);
    const std::string_view piece = base::unicode::trim(
        text.substr(start, end == std::string_view::npos ? text.npos : end - start));
    if (!piece.empty()) out.push_back(parse_recipient(piece));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

Contact parse_recipient(std::string_view piece) {
  if (!base::utf8::is_valid(piece)) return parse_recipient(base::utf8::repair(piece));
  const std::size_t open = piece.find('<');
  const std::size_t close = open == piece.npos ? piece.npos : piece.find('>', open + 1);
  // Without a '<' followed later by a '>', the whole piece is the address; e.g. "Ann <ann@x" is
  // taken as one address.
  if (close == piece.npos) return Contact::from_address(piece);

  std::string_view name = base::unicode::trim(piece.substr(0, open));
  while (!name.empty() && name.front() == '"') name.remove_prefix(1);
  while (!name.empty() && name.back() == '"') name.remove_suffix(1);
  // Anything after the '>' is ignored.
  const std::string_view address = base::unicode::trim(piece.substr(open + 1, close - open - 1));
  return Contact::make(name, address);
}

}  // namespace mail::outgoing
