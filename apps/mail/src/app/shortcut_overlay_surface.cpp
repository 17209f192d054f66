// The keyboard-shortcut reference card as a surface of the window: it takes every event while
// open, lays out with the window and paints over everything else.
#include "app/mail_app.hpp"
#include "shortcut_overlay/shortcut_overlay.hpp"
#include "ui/pango_text.hpp"

namespace mail::app {

MailApp::Route MailApp::route_shortcut_overlay(const zelk_ui::Event& event,
                                               const zelk_ui::Modifiers&, zelk_document::Document&,
                                               bool& handled, double scale) {
  if (!shortcut_overlay::shortcut_overlay_event(shortcut_overlay_, event, scale)) {
    return Route::Continue;
  }
  handled = true;
  needs_relayout_ = true;
  return Route::Done;
}

void MailApp::lay_out_shortcut_overlay() {
  // The card measures its title; a renderer is made only while the card is shown.
  if (!shortcut_overlay_.open) return;
  zelk_ui::PangoTextRenderer text;
  text.set_text_scale(layout_theme_.text_scale);
  shortcut_overlay::layout_shortcut_overlay(shortcut_overlay_, bounds_, text, layout_theme_);
}

void MailApp::paint_shortcut_overlay(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                                     zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                                     zelk_ui::DrawContext&, const zelk_ui::PermissionContext&) {
  shortcut_overlay::draw_shortcut_overlay(shortcut_overlay_, scene, t, text, theme);
}

std::optional<zelk_ui::AccessNode> MailApp::shortcut_overlay_access_node() const {
  if (!shortcut_overlay_.open) return std::nullopt;
  return shortcut_overlay::shortcut_overlay_access_node(shortcut_overlay_);
}

}  // namespace mail::app
