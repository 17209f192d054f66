#include "draw/text_helpers.hpp"

#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "ui/text_renderer.hpp"

namespace mail::draw {

std::string elide_to_width(zelk_ui::TextRenderer& text, std::string_view s, float size,
                           double max_width, int weight) {
  if (max_width <= 1.0) return {};
  return text.elide_to_width_weighted(s, size, static_cast<float>(max_width), weight);
}

}  // namespace mail::draw

namespace mail {

std::string one_line_preview(std::string_view text_body) {
  const std::string_view line = text_body.substr(0, text_body.find('\n'));
  std::string out;
  bool pending_blank = false;
  for (std::size_t pos = 0; pos < line.size();) {
    const auto [c, length] = base::utf8::decode_at(line, pos);
    if (base::unicode::is_white_space(c)) {
      pending_blank = !out.empty();
    } else {
      if (pending_blank) out += ' ';
      pending_blank = false;
      base::utf8::append(out, c);
    }
    pos += length;
  }
  return out;
}

std::string one_line_preview(const MailMessage& message) {
  return one_line_preview(message.text_body);
}

}  // namespace mail
