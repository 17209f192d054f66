/*
 * Builds a launch session from a launch spec and options. It picks scene or application mode,
 * creates the root widget and the document slot, and checks the window size against the scale. It
 * then hands widget, document and size to a new frame loop and runs the start hook last. Every
 * refusal comes back as a one-line message and no session. In application mode the instance lock
 * is taken before the application factory or the document opener runs.
 */
#include "ui/launch/session.hpp"

#include <fmt/format.h>

#include "base/log.hpp"
#include "identity/config_root.hpp"
#include "identity/instance_lock.hpp"

namespace zelk_ui::launch {

std::expected<std::unique_ptr<Session>, std::string> build_session(const LaunchSpec& spec,
                                                                   const LaunchOptions& options) {
  auto session = std::make_unique<Session>();
  session->context.scene = options.scene;
  // Scene mode also applies when the spec has no application factory, even without a scene option.
  session->scene_mode = options.scene.has_value() || !spec.create_app;

  std::unique_ptr<Widget> root;
  std::optional<DocumentSlot> document;
  if (session->scene_mode) {
    if (!spec.build_scene) return std::unexpected("this application has no scenes");
    SceneRecord record = spec.build_scene(session->context);
    root = std::move(record.widget);
    document = DocumentSlot::in_memory();
  } else {
    const auto config_root =
        options.config_root ? options.config_root : zelk_identity::config_root();
    // One instance per configuration root, taken before the application reads anything there:
    // a second instance stops here with the lock's one-line reason. Released by the kernel on
    // any exit, a crash included. Scenes never take it.
    if (config_root) {
      auto lock = zelk_identity::InstanceLock::acquire(*config_root);
      if (!lock) return std::unexpected(lock.error());
      session->instance_lock.emplace(std::move(*lock));
    }
    root = spec.create_app();
    if (config_root && spec.persist_open) {
      auto opened = spec.persist_open(*config_root, spec.app_id);
      if (!opened)
        return std::unexpected(fmt::format("cannot open the local document: {}", opened.error()));
      document = DocumentSlot::persisted(std::move(*opened));
    } else {
      base::log::warn("zelk_ui", "no configuration root; changes stay in memory");
      document = DocumentSlot::in_memory();
    }
  }
  // Reached in both modes, so an empty scene widget is refused with the same message.
  if (!root) return std::unexpected("the application factory returned no widget");

  Size window{1280, 800};
  // A size outside 1..16384 on either side is ignored and the 1280 by 800 default stays.
  if (spec.window_size) {
    const auto [w, h] = spec.window_size(session->context);
    if (w > 0 && h > 0 && w <= 16384 && h <= 16384)
      window = {static_cast<double>(w), static_cast<double>(h)};
  }
  const double scale = options.scale.value_or(1.0);
  // Cairo surfaces stop at 32767 pixels a side; refuse before painting would fail.
  if (window.width * scale > 16384 || window.height * scale > 16384) {
    return std::unexpected("the window is too large for the painting surface at this scale");
  }
  session->loop = std::make_unique<FrameLoop>(std::move(root), std::move(*document), Theme::dark(),
                                              window, scale);
  session->loop->set_tooltips(spec.tooltips);
  session->resizable = spec.resizable;
  session->fullscreen = spec.fullscreen;
  session->high_dpi = spec.high_dpi;
  // Runs last, after the frame loop exists, and configures the session's own App.
  if (spec.on_start) spec.on_start(session->app);
  return session;
}

}  // namespace zelk_ui::launch
