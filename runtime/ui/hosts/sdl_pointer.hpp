#pragma once
// SDL's mouse buttons and window events to the toolkit's buttons and PointerLost. Internal to
// the SDL host.
#include <SDL.h>

#include <cstdint>
#include <optional>

#include "ui/event.hpp"

namespace zelk_ui::hosts {

// The toolkit's button for an SDL button number: the left one is the primary, the right one the
// other (the secondary, which asks for context menus). The middle button (a paste on X) and the
// side buttons (back and forward) have no meaning here and give none.
std::optional<PointerButtonKind> pointer_button_for(Uint8 button);

// Follows which mouse buttons went down in the window, so that it can tell when a press may never
// see its release: the window loses the focus, is hidden or minimised, or the pointer leaves it
// while a button is held (a release outside need not come back to the window).
class PointerWatch {
 public:
  // Button events keep the record of held buttons.
  void button(const SDL_MouseButtonEvent& button);
  // PointerLost when the window event ends every press; the record starts afresh then.
  std::optional<PointerLost> window(const SDL_WindowEvent& window);

 private:
  std::uint32_t held_ = 0;  // one bit per SDL button number
};

}  // namespace zelk_ui::hosts
