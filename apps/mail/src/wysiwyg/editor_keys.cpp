/*
 * Routes one key press: shortcut letters toggle styles or select all, named keys edit or move the
 * caret, and other key text is typed. It acts only while focused and on presses. The result tells
 * the caller whether the key was taken.
 */
#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "wysiwyg/wysiwyg_editor.hpp"

namespace mail::wysiwyg {
bool WysiwygEditor::handle_key(const zelk_ui::KeyEvent& event,
                               const zelk_ui::Modifiers& modifiers) {
  if (!focused_ || !event.pressed()) return false;
  const std::string_view text = event.text();
  // A named key with a shortcut modifier skips this branch, so Control with Left moves like Left.
  if (!event.named() && modifiers.shortcut()) {
    // Control with Alt is AltGr: the key types its character instead of acting as a shortcut.
    if (!modifiers.alt) {
      // Only single-byte key text can be a shortcut letter.
      if (text.size() != 1) return false;
      switch (base::ascii::to_lower(text[0])) {
        case 'b':
          toggle_style(TextStyle::Bold);
          return true;
        case 'i':
          toggle_style(TextStyle::Italic);
          return true;
        case 'u':
          toggle_style(TextStyle::Underline);
          return true;
        case 'a':
          select_all();
          return true;
        default:
          // Control+V, Control+S and the like are the window's, never typed as letters.
          return false;
      }
    }
  }
  if (const auto key = event.named()) {
    switch (*key) {
      case zelk_ui::NamedKey::Enter:
        split_block();
        return true;
      case zelk_ui::NamedKey::Space:
        insert_char(U' ');
        return true;
      case zelk_ui::NamedKey::ArrowLeft:
        move_cursor(-1, modifiers.shift);
        return true;
      case zelk_ui::NamedKey::ArrowRight:
        move_cursor(+1, modifiers.shift);
        return true;
      case zelk_ui::NamedKey::Backspace:
        backspace();
        return true;
      case zelk_ui::NamedKey::Delete:
        delete_forward();
        return true;
      default:
        return false;
    }
  }
  if (text.empty()) return false;
  const std::string repaired = base::utf8::repair(text);
  for (char32_t c : base::utf8::decode(repaired))
    if (is_control_char(c)) return false;
  insert_text(repaired);
  return true;
}

}  // namespace mail::wysiwyg
