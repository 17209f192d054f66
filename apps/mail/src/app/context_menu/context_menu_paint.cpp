/*
 * Draws the context menu and the purge dialog into a scene, taking every rectangle from the shared
 * geometry. The menu gets a background, a header with an icon, a title and an elided subject, a
 * hairline, then one row per entry with an optional highlight, an icon, a label and a
 * right-aligned key hint. The dialog dims the whole window with a scrim, then draws a shadow, a
 * bordered panel, a title, a wrapped description and warning, and two buttons.
 */
#include "app/context_menu/context_menu_paint.hpp"

#include <algorithm>
#include <string>

#include "app/context_menu/context_entry_text.hpp"
#include "app/context_menu/context_menu_access.hpp"
#include "app/context_menu/context_menu_geometry.hpp"
#include "ui/icons.hpp"
#include "ui/painters/shapes.hpp"

namespace mail::app {
namespace {

// The renderer applies its own text scale; the menu's text follows the menu's scale instead, so
// that a large text scale cannot push labels out of rows that were limited to fit the window.
float menu_text_size(float size, double scale, const zelk_ui::TextRenderer& text) {
  // Dividing by the renderer's scale cancels it: a size of 12.5 with menu scale 1.2 and renderer
  // scale 1.5 is passed as 10, and the renderer draws it at 15, which is 12.5 × 1.2.
  return static_cast<float>(size * scale / text.text_scale());
}

void paint_entry(zelk_ui::Scene& scene, const zelk_ui::Affine& t, zelk_ui::TextRenderer& text,
                 const zelk_ui::Theme& theme, MessageCommand command, const zelk_ui::Rect& e,
                 double s, bool read, bool starred) {
  // Only Delete is drawn in the danger colour.
  const bool danger = command == MessageCommand::Delete;
  const zelk_ui::Color ink = danger ? theme.danger : theme.text_primary;
  // The icon is a 16 s square, inset 10 s from the left and 9 s from the top of the 36 s row.
  scene.draw_icon(t, context_entry_icon(command),
                  {e.x0 + 10 * s, e.y0 + 9 * s, e.x0 + 26 * s, e.y0 + 25 * s}, ink);
  text.draw_text_weighted(scene, t, context_entry_label(command, read, starred),
                          {e.x0 + 36 * s, e.y0 + 10 * s}, menu_text_size(12.5f, s, text), 1, ink);
  if (const auto hint = context_entry_key_hint(command)) {
    const float size = menu_text_size(10.5f, s, text);
    // The hint is measured so that its right end sits 10 s inside the row's right edge.
    const double width = text.measure(*hint, size).width;
    text.draw_text(scene, t, *hint, {e.x1 - 10 * s - width, e.y0 + 11 * s}, size,
                   theme.text_tertiary);
  }
}

}  // namespace

void paint_context_menu(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                        zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                        const ContextMenu& menu, const MailState& state,
                        const zelk_ui::Rect& window, zelk_ui::Point pointer) {
  // The geometry is recomputed on every paint from the window and the theme's text scale.
  const ContextMenuGeometry g = context_menu_geometry(menu, window, theme.text_scale);
  const zelk_ui::Rect& m = g.menu;
  const double s = g.scale;
  // The corner radius of 10 is not scaled with the menu.
  scene.fill_round_rect(t, m, 10, zelk_ui::chrome::shell::panel_border(theme));

  const MailMessage* message = state.store().get(menu.message);
  scene.draw_icon(t, zelk_ui::icon::Menu,
                  {m.x0 + 14 * s, m.y0 + 11 * s, m.x0 + 30 * s, m.y0 + 27 * s},
                  theme.text_tertiary);
  text.draw_text_weighted(scene, t, "Message actions", {m.x0 + 38 * s, m.y0 + 10 * s},
                          menu_text_size(12.5f, s, text), 2, theme.text_primary);
  // Without a loaded message the subtitle repeats the title. The subject is elided to the menu
  // width less 48 s, and never to less than 0.
  const std::string subtitle =
      message == nullptr
          ? std::string("Message actions")
          : text.elide_to_width_weighted(message->subject, menu_text_size(11.0f, s, text),
                                         static_cast<float>(std::max(m.width() - 48 * s, 0.0)), 1);
  text.draw_text(scene, t, subtitle, {m.x0 + 38 * s, m.y0 + 25 * s}, menu_text_size(10.5f, s, text),
                 theme.text_tertiary);
  // The hairline is 1 s tall at 41 s, between the header text and the first row at 48 s.
  scene.fill_rect(t, {m.x0 + 10 * s, m.y0 + 41 * s, m.x1 - 10 * s, m.y0 + 42 * s},
                  zelk_ui::Colors::hairline_on(theme.panel_background, 26));

  const std::optional<std::size_t> hovered = g.hovered(pointer);
  const bool read = message != nullptr && message->read;
  const bool starred = message != nullptr && message->starred;
  for (std::size_t i = 0; i < menu.entries.size(); ++i) {
    const zelk_ui::Rect& e = g.entries[i];
    // Hover wins: when the pointer is over a row, only that row is highlighted, at alpha 0.22.
    // Otherwise the selected row is highlighted at 0.16, and a selection past the end highlights
    // nothing.
    if (hovered ? *hovered == i : i == menu.selected) {
      zelk_ui::fill_round(scene, t, e, 6, theme.accent.multiply_alpha(hovered ? 0.22f : 0.16f));
    }
    paint_entry(scene, t, text, theme, menu.entries[i], e, s, read, starred);
  }
}

void paint_purge_dialog(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                        zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                        const PurgeConfirmation& confirmation, const zelk_ui::Rect& window) {
  const zelk_ui::Rect d = centered_dialog_rect(window);
  scene.fill_rect(t, window, theme.scrim);
  // The shadow is shifted 6 px down at the top and 10 px at the bottom. Its radius is half the
  // shorter side, capped at 16, so a zero-size dialog gets radius 0.
  const zelk_ui::Rect shadow{d.x0, d.y0 + 6, d.x1, d.y1 + 10};
  const double shadow_radius = std::min(std::min(shadow.width(), shadow.height()) / 2, 16.0);
  scene.fill_round_rect(t, shadow, std::max(shadow_radius, 0.0),
                        zelk_ui::Colors::black().with_alpha(100.0f / 255.0f));
  scene.fill_round_rect(t, d, 16, theme.panel_background);
  scene.stroke_round_rect(t, d, 16, 1.0, theme.border);
  scene.draw_icon(t, zelk_ui::icon::DeleteForever, {d.x0 + 24, d.y0 + 24, d.x0 + 52, d.y0 + 52},
                  theme.danger);
  text.draw_text_weighted(scene, t, "Delete permanently?", {d.x0 + 64, d.y0 + 27}, 20.0f, 3,
                          theme.text_primary);
  // The description wraps inside the dialog, and the warning follows it, instead of running
  // past the dialog's right edge on one line.
  const double wrap = std::max(d.width() - 48, 1.0);
  const std::string description = purge_dialog_description(confirmation.count);
  text.draw_text(scene, t, description, {d.x0 + 24, d.y0 + 76}, 13.0f, theme.text_primary, wrap);
  const double below = text.measure(description, 13.0f, wrap).height;
  // The warning starts 100 px down or 8 px below the description, whichever is lower; a
  // description 34 px tall puts it at 76 + 34 + 8 = 118.
  text.draw_text(scene, t, "This cannot be undone or recovered from the server.",
                 {d.x0 + 24, std::max(d.y0 + 100, d.y0 + 76 + below + 8)}, 13.0f,
                 theme.text_tertiary, wrap);

  // Each label is centred horizontally and set 11 px below the top of its 34 px button.
  const auto button = [&](const zelk_ui::Rect& r, std::string_view label, zelk_ui::Color fill,
                          zelk_ui::Color outline, zelk_ui::Color ink) {
    scene.fill_round_rect(t, r, 9, fill);
    scene.stroke_round_rect(t, r, 9, 1.0, outline);
    const double width = text.measure_weighted(label, 12.5f, 2).width;
    text.draw_text_weighted(scene, t, label, {r.x0 + (r.width() - width) / 2, r.y0 + 11}, 12.5f, 2,
                            ink);
  };
  button(purge_cancel_button_rect(d), "Cancel", zelk_ui::Colors::lift(theme.control_fill, 0.55),
         theme.border, theme.text_primary);
  // The confirm button is filled and outlined in the danger colour, with the list background as
  // its ink.
  button(purge_confirm_button_rect(d), "Delete permanently", theme.danger, theme.danger,
         theme.list_background);
}

}  // namespace mail::app
