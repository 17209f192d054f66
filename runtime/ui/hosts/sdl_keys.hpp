#pragma once
// SDL key events to the toolkit's key events. Internal to the SDL host.
#include <SDL.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/event.hpp"

namespace zelk_ui::hosts {

std::optional<NamedKey> named_key_for(SDL_Keycode key);
Modifiers modifiers_for(Uint16 mod);
// The text a key gives when no text-input event comes with it (a Control or Super chord, or a
// release): the key's printable ASCII character, lower case unless Shift is held.
std::optional<std::string> chord_text_for(SDL_Keycode key, Uint16 mod);

// One SDL key event as the toolkit's key events, in order. `text` is the text-input event that SDL
// queued right behind a key press, when there was one. A key without a name takes that text as
// its own (it wins over the key code). A named key drops it when it only repeats the key's own
// character (Space's blank), so that a field does not get it twice, and passes any other text on
// as an event of its own. Keys that give neither a named key nor text give none.
std::vector<KeyEvent> key_events_for(const SDL_KeyboardEvent& key,
                                     std::optional<std::string_view> text);

}  // namespace zelk_ui::hosts
