/*
 * Translates SDL button numbers into toolkit buttons and keeps a bitmask of held buttons.
 * PointerWatch uses it to report PointerLost when a window event means a held press may never see
 * its release.
 */
#include "ui/hosts/sdl_pointer.hpp"

namespace zelk_ui::hosts {

namespace {

std::uint32_t bit(Uint8 button) {
  // Button numbers of 32 or more have no bit, so they are neither recorded nor cleared.
  return button < 32 ? std::uint32_t{1} << button : 0;
}

}  // namespace

std::optional<PointerButtonKind> pointer_button_for(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return PointerButtonKind::Primary;
    case SDL_BUTTON_RIGHT:
      return PointerButtonKind::Other;
    default:
      return std::nullopt;
  }
}

void PointerWatch::button(const SDL_MouseButtonEvent& button) {
  if (button.type == SDL_MOUSEBUTTONDOWN) {
    held_ |= bit(button.button);
  } else if (button.type == SDL_MOUSEBUTTONUP) {
    held_ &= ~bit(button.button);
  }
}

std::optional<PointerLost> PointerWatch::window(const SDL_WindowEvent& window) {
  switch (window.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_MINIMIZED:
      break;
    case SDL_WINDOWEVENT_LEAVE:
      // Leaving with nothing held ends no press.
      if (held_ == 0) return std::nullopt;
      break;
    default:
      return std::nullopt;
  }
  // Focus loss, hiding and minimising reach here even when nothing was held, so they always report
  // PointerLost.
  held_ = 0;
  return PointerLost{};
}

}  // namespace zelk_ui::hosts
