#include "scenes/presets.hpp"

#include <array>

namespace mail::scenes {

void preset_narrow_detail(app::MailApp& app) {
  app.shell().show_detail();
  app.shell().snap();
  app.mark_for_relayout();
}

void preset_narrow_drawer(app::MailApp& app) {
  if (app.shell().has_sidebar()) {
    app.shell().open_drawer();
    app.shell().mark_for_layout();
  }
  app.shell().snap_sidebar(true);
  app.mark_for_relayout();
}

void preset_empty(app::MailApp& app) {
  app.state().write([](MailState& s) {
    s.store() = MailStore(s.store().account());
    s.selected.reset();
    s.previewing.reset();
    s.folder = FolderRole::Inbox;
    s.changed = true;
  });
  app.mark_for_relayout();
}

void preset_loading(app::MailApp& app) {
  app.set_engine_busy(true);
  app.state().write([](MailState& s) { s.status = "Syncing Inbox…"; });
  app.mark_for_relayout();
}

void preset_offline(app::MailApp& app) {
  app.state().write([](MailState& s) { s.status = "You’re offline · Showing downloaded mail"; });
  app.mark_for_relayout();
}

std::span<const ScenePreset> scene_presets() {
  static constexpr std::array kPresets{
      ScenePreset{"narrow_detail", &preset_narrow_detail},
      ScenePreset{"narrow_drawer", &preset_narrow_drawer},
      ScenePreset{"empty", &preset_empty},
      ScenePreset{"loading", &preset_loading},
      ScenePreset{"offline", &preset_offline},
  };
  return kPresets;
}

}  // namespace mail::scenes
