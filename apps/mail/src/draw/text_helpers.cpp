/*
 * Prepares outside text for display. Width elision is delegated to the renderer after text is
 * capped at kMaxShownChars. Control characters are stripped for labels and texts through a single
 * scanner that differs only in how it treats line breaks. A one-line preview is built from the
 * start of a body.
 */
#include "draw/text_helpers.hpp"

#include <cstdint>

#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "ui/text_renderer.hpp"

namespace mail::draw {

std::string elide_to_width(zelk_ui::TextRenderer& text, std::string_view s, float size,
                           double max_width, int weight) {
  if (max_width <= 1.0) return {};
  const std::string_view shown = base::utf8::take(s, kMaxShownChars);
  std::string out =
      text.elide_to_width_weighted(shown, size, static_cast<float>(max_width), weight);
  // A cut the renderer did not see still gets its mark.
  if (shown.size() < s.size() && out == shown) out += "…";
  return out;
}

namespace {

enum class Lines : std::uint8_t { One, Kept };

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

std::string without_controls(std::string_view s, Lines lines, std::size_t max_chars) {
  std::string out;
  std::size_t chars = 0;
  for (std::size_t pos = 0; pos < s.size();) {
    const auto [c, length] = base::utf8::decode_at(s, pos);
    pos += length;
    // The ellipsis is added only when another character follows the limit, so text exactly
    // max_chars long is not marked.
    if (chars == max_chars) {
      out += "…";
      break;
    }
    if (c == U'\n' || c == U'\t' || c == U'\r') {
      // In kept mode, '\n' and '\t' stay and '\r' is dropped. In one-line mode, any of the three
      // becomes a single blank, and none is added at the start or after another blank.
      if (lines == Lines::Kept && c != U'\r') {
        out += static_cast<char>(c);
        ++chars;
      } else if (lines == Lines::One && !out.empty() && out.back() != ' ') {
        out += ' ';
        ++chars;
      }
      continue;
    }
    if (is_control(c)) continue;
    base::utf8::append(out, c);
    ++chars;
  }
  return out;
}

}  // namespace

std::string clean_label(std::string_view s) {
  return without_controls(s, Lines::One, kMaxShownChars);
}

std::string clean_text(std::string_view s) {
  return without_controls(s, Lines::Kept, std::string::npos);
}

}  // namespace mail::draw

namespace mail {

std::string one_line_preview(std::string_view text_body) {
  return one_line_preview(text_body, std::string_view::npos);
}

std::string one_line_preview(std::string_view text_body, std::size_t max_chars) {
  // Only the first line counts; it ends at the first line feed, found as the loop meets it.
  const std::string_view line = text_body;
  std::string out;
  bool pending_blank = false;
  std::size_t chars = 0;
  for (std::size_t pos = 0; pos < line.size() && chars < max_chars;) {
    const auto [c, length] = base::utf8::decode_at(line, pos);
    if (c == U'\n') break;
    if (base::unicode::is_white_space(c)) {
      // A blank is owed only after some text. It is written when the next visible character comes,
      // so white space at either end never appears.
      pending_blank = !out.empty();
    } else {
      if (pending_blank) {
        out += ' ';
        ++chars;
      }
      pending_blank = false;
      base::utf8::append(out, c);
      ++chars;
    }
    pos += length;
  }
  return out;
}

std::string one_line_preview(const MailMessage& message) {
  return one_line_preview(message.text_body);
}

}  // namespace mail
