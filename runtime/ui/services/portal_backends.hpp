#pragma once
// The ways a picker can ask the user, tried in turn by the portal thread. Each answers none when
// it is not available here, so that the next one is tried.
#include <filesystem>
#include <optional>

#include "ui/services/file_portal.hpp"

namespace zelk_ui::portal::detail {

using PathAnswer = PickAnswer<std::filesystem::path>;

// The desktop's org.freedesktop.portal.FileChooser on the session bus.
std::optional<PathAnswer> ask_desktop_portal(const PickRequest& request);
// zenity found on PATH.
std::optional<PathAnswer> ask_zenity(const PickRequest& request);

}  // namespace zelk_ui::portal::detail
