// The process entry: one launch specification handed to the toolkit's launcher, which owns the
// window, the frame loop and the process's exit from then on.
#include <string>
#include <vector>

#include "app/mail_app.hpp"
#include "catalog/register_actions.hpp"
#include "document/persist.hpp"
#include "scenes/launch_scenes.hpp"
#include "ui/launch/app.hpp"
#include "ui/launch/run.hpp"

namespace {

std::string_view launch_scene_name(const zelk_ui::launch::LaunchContext& context) {
  if (context.scene) return *context.scene;
  return mail::scenes::kDefaultScene;
}

std::unique_ptr<zelk_ui::Widget> create_app() {
  return mail::app::MailApp::create();
}

zelk_ui::launch::SceneRecord build_launch_scene(const zelk_ui::launch::LaunchContext& context) {
  return zelk_ui::launch::SceneRecord{mail::scenes::build_scene_app(launch_scene_name(context))};
}

std::pair<std::uint32_t, std::uint32_t> launch_window_size(
    const zelk_ui::launch::LaunchContext& context) {
  const auto size = mail::scenes::scene_window_size(launch_scene_name(context));
  return {size.width, size.height};
}

void on_app_start(zelk_ui::launch::App& app) {
  app.set_window_title("Mail");
  mail::catalog::register_mail_actions(app.action_registry_mut());
}

bool launch_flag() {
  return true;
}

}  // namespace

int main() {
  zelk_ui::launch::LaunchSpec spec;
  spec.app_id = "so.zelk.mail";
  for (const auto& scene : mail::scenes::kLaunchScenes) spec.scenes.emplace_back(scene.name);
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
  zelk_ui::launch::run_or_exit(std::move(spec));
}
