#pragma once
// Small builders for editor tests: key events, and editors filled from plain lines.
#include <string>
#include <string_view>

#include "ui/event.hpp"
#include "wysiwyg/wysiwyg_editor.hpp"

namespace wysiwyg_test {

inline zelk_ui::KeyEvent key(zelk_ui::NamedKey k) {
  return zelk_ui::KeyEvent{zelk_ui::KeyState::Pressed, k};
}
inline zelk_ui::KeyEvent typed(std::string_view text) {
  return zelk_ui::KeyEvent{zelk_ui::KeyState::Pressed, std::string(text)};
}
inline zelk_ui::Modifiers control() {
  return zelk_ui::Modifiers{.control = true};
}
inline zelk_ui::Modifiers shift() {
  return zelk_ui::Modifiers{.shift = true};
}

// A focused editor holding `text` (one block per line) with the caret at the end.
inline mail::wysiwyg::WysiwygEditor editor_with(std::string_view text) {
  mail::wysiwyg::WysiwygEditor e;
  e.set_plain_text(text);
  e.set_focused(true);
  return e;
}

inline void type(mail::wysiwyg::WysiwygEditor& e, std::string_view text) {
  e.handle_key(typed(text), {});
}

// Block texts joined by "|", so a whole document compares in one line.
inline std::string texts(const mail::wysiwyg::WysiwygEditor& e) {
  std::string out;
  for (const auto& b : e.blocks()) {
    if (!out.empty()) out += '|';
    out += b.text();
  }
  return out;
}

}  // namespace wysiwyg_test
