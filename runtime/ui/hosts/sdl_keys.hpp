#pragma once
// SDL key events to the toolkit's key events. Internal to the SDL host.
#include <SDL.h>

#include <optional>
#include <string>
#include <string_view>

#include "ui/event.hpp"

namespace zelk_ui::hosts {

std::optional<NamedKey> named_key_for(SDL_Keycode key);
Modifiers modifiers_for(Uint16 mod);
// The letter a character key gives as a command (a Control, Super or Alt chord, or a release):
// the key's printable ASCII character, lower case unless Shift is held.
std::optional<std::string> chord_text_for(SDL_Keycode key, Uint16 mod);

struct TranslatedKey {
  KeyEvent event;
  Modifiers modifiers;
  friend bool operator==(const TranslatedKey&, const TranslatedKey&) = default;
};

// Turns SDL's key and text-input events, in the order SDL queued them, into the toolkit's key
// events so that every key gives its character exactly once. A key press gives commands only: a
// named key, or the letter of a Control, Super or left-Alt chord. Text comes only from text-input
// events, which SDL queues behind the key press that typed them; a text is dropped when that press
// already acted (a chord, or Space's own blank). The right Alt is left out of chords because
// layouts use it as AltGr to type characters.
class KeyTranslator {
 public:
  std::optional<TranslatedKey> key(const SDL_KeyboardEvent& key);
  std::optional<TranslatedKey> text(std::string_view text) const;

 private:
  // The last key press, until its release: the key whose text may follow.
  std::optional<SDL_Keysym> press_;
};

}  // namespace zelk_ui::hosts
