#pragma once
// The windowed host: an SDL2 window whose frames Cairo paints into a streaming texture. Runs on
// the thread that calls it (the UI thread) until the window is closed.
#include <expected>
#include <string>

#include "ui/launch/options.hpp"
#include "ui/launch/session.hpp"

namespace zelk_ui::hosts {

// The exit status, or an error when no window could be opened.
std::expected<int, std::string> run_sdl(launch::Session& session,
                                        const launch::LaunchOptions& options);

}  // namespace zelk_ui::hosts
