#pragma once
// What an application hands to the launcher: its identity, its scenes and the callbacks through
// which the toolkit builds and starts it. Everything the launcher does afterwards goes through the
// Widget the factory returns.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/persist.hpp"
#include "ui/widget.hpp"

namespace zelk_ui::launch {

class App;

// Why the application is being launched: normally, or directly into a named scene.
struct LaunchContext {
  std::optional<std::string> scene;
};

struct SceneRecord {
  std::unique_ptr<Widget> widget;
  std::uint8_t setting = 255;  // optional one-byte setting; 255 is "none"
};

using AppFactory = std::function<std::unique_ptr<Widget>()>;
using SceneFactory = std::function<SceneRecord(const LaunchContext&)>;
using StartHook = std::function<void(App&)>;
// Initial window size in whole logical pixels (width, height).
using WindowSizeFn = std::function<std::pair<std::uint32_t, std::uint32_t>(const LaunchContext&)>;
using LaunchPredicate = std::function<bool()>;
using PersistOpener = std::function<std::expected<persist::PersistedDocument, std::string>(
    const std::filesystem::path& config_root, std::string_view app_id)>;

struct LaunchSpec {
  std::string app_id;
  // What the user calls the application: the title of the message box of a launch that failed
  // before its window opened. The application id when empty.
  std::string name;
  // Declarations the launcher can publish for the desktop; unused by this toolkit when empty.
  std::vector<std::string> mime_types;
  std::vector<std::string> url_schemes;
  std::vector<std::string> permissions;
  std::vector<std::string> search_providers;
  std::vector<std::string> scenes;
  AppFactory create_app;
  SceneFactory build_scene;
  StartHook on_start;
  WindowSizeFn window_size;
  // The application may run; a false answer ends the launch with exit status 1.
  LaunchPredicate may_launch;
  PersistOpener persist_open;
  // Window options: the user may resize the window; it opens full screen; hover tooltips are
  // shown; the window uses the display's full pixel density.
  bool resizable = true;
  bool fullscreen = false;
  bool tooltips = true;
  bool high_dpi = true;
  // Optional callbacks, absent unless set.
  std::function<void()> on_exit;
};

}  // namespace zelk_ui::launch
