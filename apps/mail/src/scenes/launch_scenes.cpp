/*
 * Maps a scene name to its window size and to the application it opens, with fallbacks for names
 * outside the tables.
 */
#include "scenes/launch_scenes.hpp"

#include "scenes/presets.hpp"

namespace mail::scenes {

SceneSize scene_window_size(std::string_view name) {
  for (const LaunchScene& scene : kLaunchScenes) {
    if (scene.name == name) return scene.size;
  }
  return SceneSize{};
}

std::unique_ptr<app::MailApp> build_scene_app(std::string_view name) {
  if (name == "firstrun") return app::MailApp::first_run();
  std::unique_ptr<app::MailApp> app = app::MailApp::sample();
  // Only the first preset whose name matches is applied; a name with no match leaves the plain
  // sample application.
  for (const ScenePreset& preset : scene_presets()) {
    if (preset.name == name) {
      preset.apply(*app);
      break;
    }
  }
  return app;
}

}  // namespace mail::scenes
