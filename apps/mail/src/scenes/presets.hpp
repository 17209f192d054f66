#pragma once
// The presets of the launch scenes, one small function each, over a freshly built sample
// application. Each ends by asking for a new layout.
#include <span>
#include <string_view>

#include "app/mail_app.hpp"

namespace mail::scenes {

using Preset = void (*)(app::MailApp& app);

struct ScenePreset {
  std::string_view name;
  Preset apply;
};

void preset_narrow_detail(app::MailApp& app);
void preset_narrow_drawer(app::MailApp& app);
void preset_setup(app::MailApp& app);
void preset_setup_add(app::MailApp& app);
void preset_setup_oauth(app::MailApp& app);
void preset_error(app::MailApp& app);
void preset_empty(app::MailApp& app);
void preset_loading(app::MailApp& app);
void preset_offline(app::MailApp& app);
// The panes' scenes (pane_presets.cpp).
void preset_html_mail(app::MailApp& app);
void preset_search(app::MailApp& app);
void preset_preview(app::MailApp& app);
void preset_bulk(app::MailApp& app);
// The context menu and the permanent-deletion confirmation (menu_presets.cpp).
void preset_bulk_purge_confirmation(app::MailApp& app);
void preset_context_menu(app::MailApp& app);
// The composer (compose_presets.cpp).
void preset_compose(app::MailApp& app);
void preset_reply(app::MailApp& app);

// Compared with a scene's name in this order; the first match wins. A surface adds its scenes'
// rows here.
std::span<const ScenePreset> scene_presets();

}  // namespace mail::scenes
