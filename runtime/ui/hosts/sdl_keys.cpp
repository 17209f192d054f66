/*
 * Maps SDL key codes and modifier masks to the toolkit's named keys, modifiers and chord letters,
 * and KeyTranslator joins them so each keystroke yields its character once. key() records the last
 * press until that key's release, and text() consults that record. A text-input event that follows
 * a chord press, or a named key's own character, is dropped; any other text carries only Shift.
 * Both methods must be fed events in SDL's queue order, or the recorded press would not match the
 * text that follows it.
 */
#include "ui/hosts/sdl_keys.hpp"

#include "base/ascii.hpp"

namespace zelk_ui::hosts {

std::optional<NamedKey> named_key_for(SDL_Keycode key) {
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return NamedKey::Enter;
    case SDLK_TAB:
      return NamedKey::Tab;
    case SDLK_SPACE:
      return NamedKey::Space;
    case SDLK_ESCAPE:
      return NamedKey::Escape;
    case SDLK_UP:
      return NamedKey::ArrowUp;
    case SDLK_DOWN:
      return NamedKey::ArrowDown;
    case SDLK_LEFT:
      return NamedKey::ArrowLeft;
    case SDLK_RIGHT:
      return NamedKey::ArrowRight;
    case SDLK_HOME:
      return NamedKey::Home;
    case SDLK_END:
      return NamedKey::End;
    case SDLK_PAGEUP:
      return NamedKey::PageUp;
    case SDLK_PAGEDOWN:
      return NamedKey::PageDown;
    case SDLK_BACKSPACE:
      return NamedKey::Backspace;
    case SDLK_DELETE:
      return NamedKey::Delete;
    case SDLK_F5:
      return NamedKey::F5;
    default:
      return std::nullopt;
  }
}

Modifiers modifiers_for(Uint16 mod) {
  Modifiers m;
  m.shift = (mod & KMOD_SHIFT) != 0;
  m.control = (mod & KMOD_CTRL) != 0;
  m.alt = (mod & KMOD_ALT) != 0;
  m.super_key = (mod & KMOD_GUI) != 0;
  return m;
}

std::optional<std::string> chord_text_for(SDL_Keycode key, Uint16 mod) {
  // Only printable ASCII, 0x20 (space) through 0x7e, becomes a chord letter; keys without a
  // character, such as F1, carry SDL's scancode bit and lie far above 0x7e.
  if (key < 0x20 || key > 0x7e) return std::nullopt;
  char c = static_cast<char>(key);
  if ((mod & KMOD_SHIFT) != 0) c = base::ascii::to_upper(c);
  return std::string(1, c);
}

namespace {

// The character a named key types on its own, which SDL also reports as text.
bool is_keys_own_text(NamedKey key, std::string_view text) {
  switch (key) {
    case NamedKey::Space:
      return text == " ";
    case NamedKey::Tab:
      return text == "\t";
    case NamedKey::Enter:
      return text == "\r" || text == "\n";
    default:
      return false;
  }
}

bool is_chord(Uint16 mod) {
  // KMOD_CTRL and KMOD_GUI cover both sides, but only the left Alt bit is tested, so a right-Alt
  // press still types through its text event.
  return (mod & (KMOD_CTRL | KMOD_GUI | KMOD_LALT)) != 0;
}

}  // namespace

std::optional<TranslatedKey> KeyTranslator::key(const SDL_KeyboardEvent& key) {
  const bool pressed = key.type == SDL_KEYDOWN;
  if (pressed) {
    press_ = key.keysym;
  } else if (press_ && press_->scancode == key.keysym.scancode) {
    press_.reset();
  }
  const KeyState state = pressed ? KeyState::Pressed : KeyState::Released;
  const Modifiers mods = modifiers_for(key.keysym.mod);
  // Named keys report both press and release with all modifiers; the text SDL also sends for
  // Space, Tab or Enter is dropped later by text().
  if (auto named = named_key_for(key.keysym.sym)) return TranslatedKey{{state, *named}, mods};
  // A plain press types through its text-input event; a release types nothing either way.
  if (pressed && !is_chord(key.keysym.mod)) return std::nullopt;
  if (auto chord = chord_text_for(key.keysym.sym, key.keysym.mod))
    return TranslatedKey{{state, *chord}, mods};
  return std::nullopt;
}

std::optional<TranslatedKey> KeyTranslator::text(std::string_view text) const {
  if (text.empty()) return std::nullopt;
  Modifiers mods;
  if (press_) {
    // The chord press already gave its letter in key(), so this text would repeat it.
    if (is_chord(press_->mod)) return std::nullopt;
    if (auto named = named_key_for(press_->sym); named && is_keys_own_text(*named, text))
      return std::nullopt;
    // Typed text carries Shift at most: AltGr's Alt must not turn a character into a shortcut.
    mods.shift = (press_->mod & KMOD_SHIFT) != 0;
  }
  // With no press recorded, the text carries no modifiers.
  return TranslatedKey{{KeyState::Pressed, std::string(text)}, mods};
}

}  // namespace zelk_ui::hosts
