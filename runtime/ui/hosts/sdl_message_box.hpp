#pragma once
// The desktop's message box, for a launch that ends before a window opened: a user who started the
// application from a menu sees no terminal.
#include <expected>
#include <string>

namespace zelk_ui::hosts {

// Shows `text` under `title` and returns once the user closed the box; the error when no box
// could be shown.
std::expected<void, std::string> show_message_box(const std::string& title,
                                                  const std::string& text);

}  // namespace zelk_ui::hosts
