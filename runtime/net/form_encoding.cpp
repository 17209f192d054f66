/*
 * Percent-encodes and decodes URL components and builds and splits form strings; encode_form and
 * parse_form_query apply the component coding to every key and value, joining or splitting on "&"
 * and the first "=".
 */
#include "net/form_encoding.hpp"

#include "base/ascii.hpp"

namespace zelk_net {
namespace {

bool is_unreserved(unsigned char c) {
  return base::ascii::is_alnum(static_cast<char>(c)) || c == '-' || c == '.' || c == '_' ||
         c == '~';
}

// "+" becomes a space and "%41" becomes "A"; an escape lacking two hex digits, such as "%4G" or a
// trailing "%4", is copied as written.
std::string decode_component(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && base::ascii::hex_value(text[i + 1]) >= 0 &&
               base::ascii::hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(base::ascii::hex_value(text[i + 1]) * 16 +
                                      base::ascii::hex_value(text[i + 2])));
      // Skips the two hex digits just consumed.
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string encode_component(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      // The unsigned cast keeps both indexes in 0..15; e.g. a space (0x20) becomes "%20" and "+"
      // becomes "%2B".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

std::string encode_form(std::span<const FormPair> pairs) {
  std::string out;
  for (const auto& [key, value] : pairs) {
    if (!out.empty()) out.push_back('&');
    out += encode_component(key);
    out.push_back('=');
    out += encode_component(value);
  }
  return out;
}

std::vector<FormPair> parse_form_query(std::string_view query) {
  std::vector<FormPair> pairs;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // An empty piece from "&&" or a trailing "&" adds no pair; e.g. "a=1&&b" gives ("a","1") and
    // ("b",""), and "k=a=b" gives ("k","a=b").
    if (piece.empty()) continue;
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) {
      pairs.emplace_back(decode_component(piece), std::string());
    } else {
      pairs.emplace_back(decode_component(piece.substr(0, eq)),
                         decode_component(piece.substr(eq + 1)));
    }
  }
  return pairs;
}

}  // namespace zelk_net
