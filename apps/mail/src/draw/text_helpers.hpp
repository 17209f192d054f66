#pragma once
// Text cut to a width, and the one-line preview of a message body.
#include <string>
#include <string_view>

#include "records/message.hpp"

namespace zelk_ui {
class TextRenderer;
}

namespace mail::draw {

// Text longer than this is cut before it is measured: no width a pane has can show more, and a
// hostile subject or body line must not make every frame shape megabytes.
inline constexpr std::size_t kMaxShownChars = 2048;

// Empty for a width of 1 or less; otherwise the renderer's cut with an ellipsis.
std::string elide_to_width(zelk_ui::TextRenderer& text, std::string_view s, float size,
                           double max_width, int weight);

}  // namespace mail::draw

namespace mail {

// The first line of the plain-text body with every run of white space made one blank and no blank
// at either end.
std::string one_line_preview(const MailMessage& message);
std::string one_line_preview(std::string_view text_body);
// The same, stopping after `max_chars` characters: enough for any row that paints it.
std::string one_line_preview(std::string_view text_body, std::size_t max_chars);

}  // namespace mail
