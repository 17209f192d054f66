#pragma once
// The windowed host: an SDL2 window whose frames Cairo paints into the window's own surface,
// without GL. --png and --a11y are written after --frames, or when the window closes.
// Runs on the thread that calls it (the UI thread) until the window is closed.
#include <expected>
#include <string>

#include "ui/hosts/first_frame.hpp"
#include "ui/hosts/sdl_hangup.hpp"
#include "ui/launch/options.hpp"
#include "ui/launch/session.hpp"

namespace zelk_ui::hosts {

// The exit status, or an error when no window could be opened. A hangup that `hangups` keeps
// pending closes the window. `first_frame`, started before the session was built, paints the
// window's first frame; it is done with the session's frame loop when this returns.
std::expected<int, std::string> run_sdl(launch::Session& session,
                                        const launch::LaunchOptions& options,
                                        const HangupBlock& hangups, FirstFrame& first_frame);

}  // namespace zelk_ui::hosts
