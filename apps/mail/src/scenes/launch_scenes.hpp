#pragma once
// The named launch scenes: each opens the application in sample mode (no engine, nothing fetched,
// a temporary folder in place of the configuration root) at its own window size, most of them
// with a preset that puts the window into one characteristic state.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "app/mail_app.hpp"

namespace mail::scenes {

struct SceneSize {
  std::uint32_t width = 1280;
  std::uint32_t height = 800;
};

struct LaunchScene {
  std::string_view name;
  SceneSize size;
};

// In the order handed to the toolkit.
inline constexpr std::array<LaunchScene, 23> kLaunchScenes{{
    {"wide", {1280, 800}},
    {"narrow", {560, 860}},
    {"narrow_detail", {560, 860}},
    {"narrow_drawer", {560, 860}},
    {"mid", {1000, 720}},
    {"compose", {1180, 820}},
    {"compose_narrow", {560, 860}},
    {"setup", {1100, 780}},
    {"setup_narrow", {560, 860}},
    {"setup_add", {1100, 780}},
    {"setup_oauth", {1100, 780}},
    {"firstrun", {1100, 780}},
    {"html_mail", {1280, 820}},
    {"search", {1280, 800}},
    {"preview", {1280, 800}},
    {"bulk", {1280, 800}},
    {"bulk_purge_confirmation", {1280, 800}},
    {"reply", {1180, 820}},
    {"context_menu", {1280, 800}},
    {"loading", {1280, 800}},
    {"empty", {1280, 800}},
    {"offline", {1280, 800}},
    {"error", {1100, 780}},
}};

inline constexpr std::string_view kDefaultScene = "wide";

// The window size of a scene; a name outside the table gets 1280 x 800.
SceneSize scene_window_size(std::string_view name);

// The application for a scene: "firstrun" without an account, every other name the sample
// application with the scene's preset applied (none for names without one).
std::unique_ptr<app::MailApp> build_scene_app(std::string_view name);

}  // namespace mail::scenes
