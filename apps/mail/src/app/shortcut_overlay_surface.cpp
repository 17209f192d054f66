// The keyboard-shortcut reference card as a surface of the window: it takes every event while
// open, lays out with the window and paints over everything else.
#include "app/mail_app.hpp"
#include "app/window_surfaces.hpp"
#include "shortcut_overlay/shortcut_overlay.hpp"
#include "ui/pango_text.hpp"

namespace mail::app {

Route ShortcutCardSurface::route(const SurfaceInput& in) {
  if (!shortcut_overlay::shortcut_overlay_event(card, in.event, in.scale)) return Route::Continue;
  in.handled = true;
  app_.needs_relayout_ = true;
  return Route::Done;
}

void ShortcutCardSurface::lay_out(const SurfaceLayout&) {
  // The card measures its title; a renderer is made only while the card is shown.
  if (!card.open) return;
  zelk_ui::PangoTextRenderer text;
  text.set_text_scale(app_.layout_theme_.text_scale);
  shortcut_overlay::layout_shortcut_overlay(card, app_.bounds_, text, app_.layout_theme_);
}

void ShortcutCardSurface::paint(const SurfacePaint& p) {
  shortcut_overlay::draw_shortcut_overlay(card, p.scene, p.t, p.text, p.theme);
}

std::optional<zelk_ui::AccessNode> ShortcutCardSurface::describe() const {
  if (!card.open) return std::nullopt;
  return shortcut_overlay::shortcut_overlay_access_node(card);
}

std::optional<zelk_ui::Rect> ShortcutCardSurface::focus_rect() const {
  if (!card.geometry) return std::nullopt;
  return card.geometry->frame.panel;
}

}  // namespace mail::app
