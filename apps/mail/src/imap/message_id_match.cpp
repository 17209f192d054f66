#include "imap/message_id_match.hpp"

#include <algorithm>

#include "base/ascii.hpp"
#include "ingest/identifiers.hpp"

namespace mail::imap {
namespace {

bool starts_with_field(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  return base::ascii::equal_ignoring_case(line.substr(0, name.size()), name);
}

}  // namespace

std::optional<std::string> message_id_from_header(std::string_view block) {
  // RFC 5322 2.2.3: a field body continues on lines that start with white space.
  std::size_t at = 0;
  while (at < block.size()) {
    std::size_t end = block.find('\n', at);
    if (end == std::string_view::npos) end = block.size();
    const std::string_view line = block.substr(at, end - at);
    if (starts_with_field(line, "message-id")) {
      std::string value(line.substr(11));
      std::size_t next = end + 1;
      while (next < block.size() && (block[next] == ' ' || block[next] == '\t')) {
        std::size_t cont_end = block.find('\n', next);
        if (cont_end == std::string_view::npos) cont_end = block.size();
        value += ' ';
        value += block.substr(next, cont_end - next);
        next = cont_end + 1;
      }
      // Read as ingestion reads it, so a comment after the id or doubled brackets give the
      // same id the record carries.
      return ingest::message_id_text(value);
    }
    at = end + 1;
  }
  return std::nullopt;
}

bool is_protocol_safe(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace mail::imap
