#pragma once
// Everything one launch builds before a host takes over: the application (or scene) widget, the
// App the start hook configured, the lent document and the frame loop at the initial window size.
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "identity/instance_lock.hpp"
#include "ui/launch/app.hpp"
#include "ui/launch/frame_loop.hpp"
#include "ui/launch/launch_spec.hpp"
#include "ui/launch/options.hpp"

namespace zelk_ui::launch {

struct Session {
  // Declared first so that it is released last, after the document's final save.
  std::optional<zelk_identity::InstanceLock> instance_lock;
  LaunchContext context;
  App app;
  std::unique_ptr<FrameLoop> loop;
  bool scene_mode = false;
  bool resizable = true;
  bool fullscreen = false;
  bool high_dpi = true;
};

// Scenes (a --scene option, or a scene factory without an application factory) get the scene
// factory and an in-memory document; a normal launch opens the document under the configuration
// root (--config-root, else the identity store's root) and runs without persistence when there
// is none.
std::expected<std::unique_ptr<Session>, std::string> build_session(const LaunchSpec& spec,
                                                                   const LaunchOptions& options);

}  // namespace zelk_ui::launch
