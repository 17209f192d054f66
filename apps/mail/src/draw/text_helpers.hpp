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

// Outside text (mail, server answers) as the accessibility tree and the window's notices show it:
// valid UTF-8 without control characters, so a NUL or an escape sequence in a subject never
// reaches a screen reader. A label is one line of at most kMaxShownChars characters, its line
// breaks and tabs made blanks, cut with an ellipsis as the painting cuts it; a text keeps its line
// breaks and tabs and its length, as the reader shows it.
std::string clean_label(std::string_view s);
std::string clean_text(std::string_view s);

}  // namespace mail::draw

namespace mail {

// The first line of the plain-text body with every run of white space made one blank and no blank
// at either end.
std::string one_line_preview(const MailMessage& message);
std::string one_line_preview(std::string_view text_body);
// The same, stopping after `max_chars` characters: enough for any row that paints it.
std::string one_line_preview(std::string_view text_body, std::size_t max_chars);

}  // namespace mail
