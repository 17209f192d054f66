/*
 * Turns HTML into plain text in one left-to-right pass. Converter moves the cursor pos_ forward:
 * "<" goes to tag, "&" goes to entity, and whitespace only sets pending_space_. Any other byte
 * starts a run of text that is copied whole. All output goes through emit_text, line_break and
 * cell_break, which share out_ and pending_space_. Together they keep at most one space between
 * words and no blanks before a line break or tab. run trims trailing whitespace before returning
 * the text.
 */
#include "ingest/html_to_text.hpp"

#include <array>
#include <cstdint>
#include <optional>

#include "base/ascii.hpp"
#include "base/utf8.hpp"

namespace mail::ingest {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// Elements that start a new line of text.
bool is_block(std::string_view name) {
  // Names arrive lowercased from tag. Switching on length first keeps each check to a few
  // comparisons. Besides the longer names, the list covers p, br, hr, li, tr, ul, ol, dt, dd and
  // h1 to h6.
  switch (name.size()) {
    case 1:
      return name[0] == 'p';
    case 2: {
      const char a = name[0];
      const char b = name[1];
      if (a == 'h') return (b >= '1' && b <= '6') || b == 'r';
      return (a == 'b' && b == 'r') || (a == 'l' && b == 'i') || (a == 't' && b == 'r') ||
             (a == 'u' && b == 'l') || (a == 'o' && b == 'l') ||
             (a == 'd' && (b == 't' || b == 'd'));
    }
    case 3:
      return name == "div" || name == "pre";
    case 5:
      return name == "table";
    case 6:
      return name == "header" || name == "footer";
    case 7:
      return name == "section" || name == "article";
    case 10:
      return name == "blockquote";
    default:
      return false;
  }
}

// Bytes that end a run of text: the two markup starts and the same whitespace that is_space
// accepts. Bytes from 0x80 up stay in the run, so UTF-8 sequences are copied whole.
constexpr std::array<bool, 256> kEndsWord = [] {
  std::array<bool, 256> table{};
  for (const char c : {'<', '&', ' ', '\t', '\r', '\n', '\f'})
    table[static_cast<unsigned char>(c)] = true;
  return table;
}();

struct Entity {
  std::string_view name;
  char32_t value;
};

// Looked up by exact, case-sensitive name. Any other named reference stays as literal text.
constexpr std::array<Entity, 16> kEntities = {{{"amp", U'&'},
                                               {"lt", U'<'},
                                               {"gt", U'>'},
                                               {"quot", U'"'},
                                               {"apos", U'\''},
                                               {"nbsp", U'\u00A0'},
                                               {"copy", U'\u00A9'},
                                               {"reg", U'\u00AE'},
                                               {"hellip", U'\u2026'},
                                               {"mdash", U'\u2014'},
                                               {"ndash", U'\u2013'},
                                               {"lsquo", U'\u2018'},
                                               {"rsquo", U'\u2019'},
                                               {"ldquo", U'\u201C'},
                                               {"rdquo", U'\u201D'},
                                               {"euro", U'\u20AC'}}};

class Converter {
 public:
  explicit Converter(std::string_view html) : html_(html) {}

  std::string run() {
    out_.reserve(html_.size());
    while (pos_ < html_.size()) {
      const char c = html_[pos_];
      if (c == '<') {
        tag();
      } else if (c == '&') {
        entity();
      } else if (is_space(c)) {
        pending_space_ = true;
        ++pos_;
      } else {
        std::size_t end = pos_ + 1;
        while (end < html_.size() && !kEndsWord[static_cast<unsigned char>(html_[end])]) ++end;
        emit_text(html_.substr(pos_, end - pos_));
        pos_ = end;
      }
    }
    // Drops the blanks, line breaks and cell tabs left behind by the last elements.
    while (!out_.empty() && (out_.back() == '\n' || out_.back() == ' ' || out_.back() == '\t'))
      out_.pop_back();
    return std::move(out_);
  }

 private:
  void emit_text(std::string_view text) {
    // A space goes in only between two pieces of text on one line. Leading whitespace, and
    // whitespace after a line break or tab, vanish, so "a \n  b" becomes "a b".
    if (pending_space_ && !out_.empty() && out_.back() != '\n' && out_.back() != ' ' &&
        out_.back() != '\t')
      out_ += ' ';
    pending_space_ = false;
    out_ += text;
  }

  void line_break() {
    pending_space_ = false;
    while (!out_.empty() && (out_.back() == ' ' || out_.back() == '\t')) out_.pop_back();
    // Back-to-back block boundaries such as "</p><p>" give one line break, not a blank line.
    // Nothing is added before the first text.
    if (!out_.empty() && out_.back() != '\n') out_ += '\n';
  }

  // A table cell after another in its row is set off by a tab (the text's own whitespace
  // collapses to spaces).
  void cell_break() {
    pending_space_ = false;
    while (!out_.empty() && out_.back() == ' ') out_.pop_back();
    // The first cell of a row comes after the line break from <tr>, so it gets no tab. An empty
    // cell adds another tab, which keeps later cells in their columns.
    if (!out_.empty() && out_.back() != '\n') out_ += '\t';
  }

  void tag() {
    const std::size_t start = pos_ + 1;
    // A comment runs to "-->". If it is never closed, it swallows the rest of the input, as does a
    // tag with no ">".
    if (start + 2 < html_.size() && html_[start] == '!' && html_[start + 1] == '-' &&
        html_[start + 2] == '-') {
      const std::size_t end = html_.find("-->", start + 3);
      pos_ = end == std::string_view::npos ? html_.size() : end + 3;
      return;
    }
    const std::size_t end = html_.find('>', start);
    if (end == std::string_view::npos) {
      pos_ = html_.size();
      return;
    }
    std::size_t i = start;
    const bool closing = i < end && html_[i] == '/';
    if (closing) ++i;
    std::string name;
    // Names are lowercased, capped at 16 characters and ended by whitespace or "/", so "<BR/>"
    // gives "br".
    while (i < end && !is_space(html_[i]) && html_[i] != '/' && name.size() < 16)
      name += base::ascii::to_lower(html_[i++]);
    pos_ = end + 1;
    if (!closing && (name == "script" || name == "style" || name == "title")) {
      skip_raw_text(name);
      return;
    }
    // Both opening and closing block tags break the line; cells act only on their opening tag.
    if (is_block(name)) {
      line_break();
    } else if (!closing && (name == "td" || name == "th")) {
      cell_break();
    }
  }

  // Script, style and title contents are not body text; skip to the matching end tag.
  void skip_raw_text(std::string_view name) {
    while (pos_ < html_.size()) {
      const std::size_t open = html_.find("</", pos_);
      if (open == std::string_view::npos) break;
      std::size_t k = 0;
      // Compares the letters after each "</" with the name, ignoring case. On a mismatch the
      // search resumes just past that "</".
      while (k < name.size() && open + 2 + k < html_.size() &&
             base::ascii::to_lower(html_[open + 2 + k]) == name[k])
        ++k;
      pos_ = open + 2;
      if (k == name.size()) {
        const std::size_t end = html_.find('>', pos_);
        pos_ = end == std::string_view::npos ? html_.size() : end + 1;
        return;
      }
    }
    // With no matching end tag, the rest of the document counts as raw text and is dropped.
    pos_ = html_.size();
  }

  void entity() {
    // Character references are short; looking further would make a run of "&" quadratic.
    const std::size_t window = html_.substr(pos_ + 1, 12).find(';');
    const std::size_t semi = window == std::string_view::npos ? window : pos_ + 1 + window;
    // When no ";" lies within 12 bytes, or the name is unknown, a literal "&" is emitted and only
    // it is consumed. So "AT&T" and "&foo" come through unchanged.
    if (semi == std::string_view::npos) {
      emit_text("&");
      ++pos_;
      return;
    }
    const std::string_view body = html_.substr(pos_ + 1, semi - pos_ - 1);
    std::optional<char32_t> value;
    // A failed numeric reference leaves value empty. No table name starts with "#", so the
    // reference stays literal.
    if (!body.empty() && body[0] == '#') value = numeric(body.substr(1));
    for (const auto& entity : kEntities) {
      if (!value && body == entity.name) value = entity.value;
    }
    if (!value) {
      emit_text("&");
      ++pos_;
      return;
    }
    std::string encoded;
    base::utf8::append(encoded, *value);
    emit_text(encoded);
    pos_ = semi + 1;
  }

  static std::optional<char32_t> numeric(std::string_view digits) {
    int base = 10;
    if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
      base = 16;
      digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
      // The namespace is qualified from the root because the local int named base hides it.
      const int d = base == 16                   ? ::base::ascii::hex_value(c)
                    : ::base::ascii::is_digit(c) ? c - '0'
                                                 : -1;
      if (d < 0) return std::nullopt;
      value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
      // Stops as soon as the value passes U+10FFFF, so a long digit string never overflows the
      // uint32.
      if (value > 0x10FFFF) return U'\uFFFD';
    }
    // NUL and surrogate code points become U+FFFD. "&#233;" gives U+00E9 and "&#x41;" gives "A".
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return U'\uFFFD';
    return static_cast<char32_t>(value);
  }

  // Not owned: the HTML must outlive the Converter. run moves out_ away, so it is meant to be
  // called once.
  std::string_view html_;
  std::size_t pos_ = 0;
  // Records that whitespace was seen since the last text; emit_text turns it into at most one
  // space.
  bool pending_space_ = false;
  std::string out_;
};

}  // namespace

std::string html_to_text(std::string_view html) {
  return Converter(html).run();
}

}  // namespace mail::ingest
