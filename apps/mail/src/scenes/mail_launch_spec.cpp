/*
 * Assembles the toolkit's launch description for Mail: its identity, the scene names and the
 * callbacks the toolkit calls. Each callback that needs a scene resolves it from the context
 * through launch_scene_name, defaulting to "wide", before building the app or sizing its window.
 * on_app_start titles the window and registers the mail actions on the App it is given.
 */
#include "scenes/mail_launch_spec.hpp"

#include "action_catalog/register_actions.hpp"
#include "app/mail_app.hpp"
#include "document/persist.hpp"
#include "scenes/launch_scenes.hpp"
#include "ui/launch/app.hpp"

namespace mail::scenes {

namespace {

std::unique_ptr<zelk_ui::Widget> create_app() {
  return app::MailApp::create();
}

zelk_ui::launch::SceneRecord build_launch_scene(const zelk_ui::launch::LaunchContext& context) {
  // The scene's application becomes the record's root; an unknown name yields the plain sample
  // app.
  return zelk_ui::launch::SceneRecord{build_scene_app(launch_scene_name(context))};
}

std::pair<std::uint32_t, std::uint32_t> launch_window_size(
    const zelk_ui::launch::LaunchContext& context) {
  const SceneSize size = scene_window_size(launch_scene_name(context));
  return {size.width, size.height};
}

void on_app_start(zelk_ui::launch::App& app) {
  app.set_window_title("Mail");
  action_catalog::register_mail_actions(app.action_registry_mut());
}

bool launch_flag() {
  return true;
}

}  // namespace

std::string_view launch_scene_name(const zelk_ui::launch::LaunchContext& context) {
  // A name the context gives wins even when the table lacks it; the size and preset lookups then
  // fall back.
  if (context.scene) return *context.scene;
  return kDefaultScene;
}

zelk_ui::launch::LaunchSpec mail_launch_spec() {
  zelk_ui::launch::LaunchSpec spec;
  spec.app_id = "so.zelk.mail";
  spec.name = "Mail";
  // Added in kLaunchScenes order, so the toolkit receives the scenes as the table lists them.
  for (const LaunchScene& scene : kLaunchScenes) spec.scenes.emplace_back(scene.name);
  spec.create_app = create_app;
  spec.build_scene = build_launch_scene;
  spec.on_start = on_app_start;
  spec.window_size = launch_window_size;
  spec.may_launch = launch_flag;
  spec.persist_open = zelk_ui::persist::open;
  spec.resizable = true;
  spec.fullscreen = false;
  spec.tooltips = true;
  spec.high_dpi = true;
  return spec;
}

}  // namespace mail::scenes
