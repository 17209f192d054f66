// Painting the window, bottom layer first. Painting reads the state and never changes it.
#include "app/mail_app.hpp"
#include "ui/scene.hpp"

namespace mail::app {

// Plain, and any value the four cases do not name, falls through to the Info toast.
zelk_ui::ToastKind status_toast_kind(const StatusLine& status) {
  switch (status.kind) {
    case StatusKind::Failure:
      return zelk_ui::ToastKind::Error;
    case StatusKind::Progress:
      return zelk_ui::ToastKind::Progress;
    case StatusKind::Warning:
      return zelk_ui::ToastKind::Warning;
    case StatusKind::Plain:
      break;
  }
  return zelk_ui::ToastKind::Info;
}

void MailApp::draw(zelk_ui::Scene& scene, const zelk_ui::Affine& transform,
                   zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                   zelk_ui::DrawContext& cx) {
  // Callers that have no presence context paint the same layers, using the toolkit's permissive
  // permission context.
  draw_with_presence(scene, transform, text, theme, cx, zelk_ui::PermissionContext::permissive());
}

void MailApp::draw_with_presence(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                                 zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                                 zelk_ui::DrawContext& cx,
                                 const zelk_ui::PermissionContext& presence) {
  // Runs before any layer, so every layer in this frame reads styles derived from the theme passed
  // in now.
  refresh_theme_styles(theme);
  using Layer = void (MailApp::*)(zelk_ui::Scene&, const zelk_ui::Affine&, zelk_ui::TextRenderer&,
                                  const zelk_ui::Theme&, zelk_ui::DrawContext&,
                                  const zelk_ui::PermissionContext&);
  // Bottom to top. A floating surface paints between the welcome screen and the status toast.
  static constexpr Layer kPaintLayers[] = {
      &MailApp::paint_background,   &MailApp::paint_shell,        &MailApp::paint_welcome,
      &MailApp::paint_composer,     &MailApp::paint_setup,        &MailApp::paint_context_menu,
      &MailApp::paint_purge_dialog, &MailApp::paint_status_toast, &MailApp::paint_shortcut_overlay,
  };
  // Each entry is a member-function pointer called in array order, so a layer covers everything
  // before it. Moving an entry changes what paints over what.
  for (Layer layer : kPaintLayers) (this->*layer)(scene, t, text, theme, cx, presence);
}

void MailApp::paint_background(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                               zelk_ui::TextRenderer&, const zelk_ui::Theme& theme,
                               zelk_ui::DrawContext&, const zelk_ui::PermissionContext&) {
  // Covers the whole window, so no area outside the shell is left unpainted.
  scene.fill_rect(t, bounds_, theme.list_background);
}

void MailApp::paint_shell(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                          zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                          zelk_ui::DrawContext& cx, const zelk_ui::PermissionContext& presence) {
  // Of the layers here, the shell is the one that passes the presence context on.
  shell_.draw_with_presence(scene, t, text, theme, cx, presence);
}

void MailApp::paint_welcome(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                            zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                            zelk_ui::DrawContext& cx, const zelk_ui::PermissionContext&) {
  if (!shows_welcome()) return;
  // Fills the window again so that the shell painted underneath does not show through the welcome
  // screen.
  scene.fill_rect(t, bounds_, theme.list_background);
  welcome_.draw(scene, t, text, theme, cx);
}

void MailApp::paint_status_toast(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                                 zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                                 zelk_ui::DrawContext&, const zelk_ui::PermissionContext&) {
  // Takes a copy of the status under the state's read access. With no status set, the toast layer
  // paints nothing.
  const auto status = state_.read([](const MailState& s) { return s.status; });
  if (!status) return;
  zelk_ui::Toast::paint_transient(scene, t, text, theme, bounds_, *status,
                                  status_toast_kind(*status), 1.0f);
}

}  // namespace mail::app
