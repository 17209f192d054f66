#include "ui/hosts/sdl_message_box.hpp"

#include <SDL.h>

namespace zelk_ui::hosts {

std::expected<void, std::string> show_message_box(const std::string& title,
                                                  const std::string& text) {
  // SDL allows this before SDL_Init: nothing else of SDL has to be running.
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) != 0)
    return std::unexpected(std::string(SDL_GetError()));
  return {};
}

}  // namespace zelk_ui::hosts
