/*
 * Holds the presets that act on the shell, the setup sheet and the mail state, and the table that
 * maps scene names to presets. Mail-state changes go through state().write, while shell and setup
 * changes call the app's parts directly. Several names share one preset, such as compose and
 * compose_narrow, and differ only in the window size the scene table gives them.
 */
#include "scenes/presets.hpp"

#include <array>

namespace mail::scenes {

void preset_narrow_detail(app::MailApp& app) {
  app.shell().show_detail();
  app.shell().snap();
  app.mark_for_relayout();
}

void preset_narrow_drawer(app::MailApp& app) {
  // The drawer opens only when the shell has a sidebar; snap_sidebar(true) runs either way.
  if (app.shell().has_sidebar()) {
    app.shell().open_drawer();
    app.shell().mark_for_layout();
  }
  app.shell().snap_sidebar(true);
  app.mark_for_relayout();
}

void preset_setup(app::MailApp& app) {
  // Opens setup on the active account's index, read under the state's read access.
  app.open_setup(app.state().read([](const MailState& s) { return s.accounts().active_index; }));
  app.mark_for_relayout();
}

namespace {

// A sample person at the provider whose servers the scene shows, typed as a user would.
void add_sample_account(app::MailApp& app, std::string_view email, app::SetupField focus) {
  // Passes no account index, where preset_setup passes the active one.
  app.open_setup(std::nullopt);
  app::SetupSheet& sheet = app.setup();
  sheet.set_field_text(app::field_index(app::SetupField::DisplayName), "Jordan Reyes");
  sheet.set_field_text(app::field_index(app::SetupField::Email), email);
  // Rediscovered after the email is set, since the provider follows from that address; the two
  // sample addresses differ only in their domain.
  sheet.rediscover_provider();
  // The focused field differs: setup_add lands on the IMAP host, setup_oauth on the email field.
  sheet.layout_setup(app::field_index(focus));
  app.mark_for_relayout();
}

}  // namespace

void preset_setup_add(app::MailApp& app) {
  add_sample_account(app, "jordan.reyes@fastmail.com", app::SetupField::ImapHost);
}

void preset_setup_oauth(app::MailApp& app) {
  add_sample_account(app, "jordan.reyes@gmail.com", app::SetupField::Email);
}

void preset_error(app::MailApp& app) {
  // The error scene is setup_add's sheet with a failure status, so the status is set only after
  // the sheet is open.
  preset_setup_add(app);
  app.setup().set_status(
      "Couldn’t connect to IMAP. Check the server, port, and TLS settings, then try again.");
}

void preset_empty(app::MailApp& app) {
  app.state().write([](MailState& s) {
    // Replaces the store with an empty one for the same account, then clears the selection and
    // preview that pointed into the old messages.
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
  app.state().write([](MailState& s) { s.status = StatusLine::progress("Syncing Inbox…"); });
  app.mark_for_relayout();
}

void preset_offline(app::MailApp& app) {
  app.state().write([](MailState& s) {
    s.status = StatusLine::warning("You’re offline · Showing downloaded mail");
  });
  app.mark_for_relayout();
}

std::span<const ScenePreset> scene_presets() {
  // Searched in order by build_scene_app; names absent here, such as wide, narrow, mid and
  // firstrun, get no preset.
  static constexpr std::array kPresets{
      ScenePreset{"compose", &preset_compose},
      ScenePreset{"compose_narrow", &preset_compose},
      ScenePreset{"narrow_detail", &preset_narrow_detail},
      ScenePreset{"narrow_drawer", &preset_narrow_drawer},
      ScenePreset{"setup", &preset_setup},
      ScenePreset{"setup_narrow", &preset_setup},
      ScenePreset{"setup_add", &preset_setup_add},
      ScenePreset{"setup_oauth", &preset_setup_oauth},
      ScenePreset{"html_mail", &preset_html_mail},
      ScenePreset{"search", &preset_search},
      ScenePreset{"preview", &preset_preview},
      ScenePreset{"bulk", &preset_bulk},
      ScenePreset{"bulk_purge_confirmation", &preset_bulk_purge_confirmation},
      ScenePreset{"reply", &preset_reply},
      ScenePreset{"context_menu", &preset_context_menu},
      ScenePreset{"empty", &preset_empty},
      ScenePreset{"loading", &preset_loading},
      ScenePreset{"offline", &preset_offline},
      ScenePreset{"error", &preset_error},
  };
  return kPresets;
}

}  // namespace mail::scenes
