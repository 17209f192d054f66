/*
 * Replaces the XML and HTML special characters with character references in one pass. Quotes are
 * replaced only when the text goes inside an attribute value, and every other byte, including
 * non-ASCII, is copied unchanged.
 */
#include "doc/escape.hpp"

namespace zelk_doc {
namespace {

std::string escape(std::string_view text, bool quotes) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += quotes ? "&quot;" : "\"";
        break;
      case '\'':
        out += quotes ? "&#39;" : "'";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string escape_text(std::string_view text) {
  return escape(text, false);
}

std::string escape_attr(std::string_view text) {
  return escape(text, true);
}

}  // namespace zelk_doc
