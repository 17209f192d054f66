#pragma once
// Mail's `LaunchSpec`: its identity, its scenes and the callbacks through which the
// toolkit builds and starts it. `main` hands it to the launcher; tests build sessions from it.
#include "ui/launch/launch_spec.hpp"

namespace mail::scenes {

zelk_ui::launch::LaunchSpec mail_launch_spec();

// The scene the launch context names, or "wide".
std::string_view launch_scene_name(const zelk_ui::launch::LaunchContext& context);

}  // namespace mail::scenes
