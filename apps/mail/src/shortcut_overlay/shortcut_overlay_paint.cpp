#include <algorithm>

#include "shortcut_overlay/shortcut_overlay.hpp"
#include "ui/painters/shapes.hpp"

namespace mail::shortcut_overlay {
namespace {

void paint_row(zelk_ui::Scene& scene, const zelk_ui::Affine& t, zelk_ui::TextRenderer& text,
               const zelk_ui::Theme& theme, const OverlayGeometry& g, const ShortcutRow& row,
               zelk_ui::Point cell) {
  const double s = g.scale;
  const double cw = g.column_width;
  const double tw = text.measure_weighted(row.keys, 11.0f, 1).width;
  const zelk_ui::Rect cap{cell.x + cw - tw - 14 * s, cell.y - 3 * s, cell.x + cw, cell.y + 17 * s};
  // The label wraps where the key cap begins, so that a label that would fit on its row is not
  // broken into a second line over the row below.
  text.draw_text(scene, t, row.label, cell, 12.0f, theme.text_primary,
                 std::max(cap.x0 - 8 * s - cell.x, 80.0));
  zelk_ui::fill_round(scene, t, cap, 6 * s, zelk_ui::Colors::lift(theme.control_fill, 0.72));
  zelk_ui::stroke_round(scene, t, cap, 6 * s, 1.0, theme.border);
  text.draw_text_weighted(scene, t, row.keys, {cap.x0 + 7 * s, cell.y}, 11.0f, 1,
                          theme.text_primary);
}

}  // namespace

void draw_shortcut_overlay(const ShortcutOverlay& overlay, zelk_ui::Scene& scene,
                           const zelk_ui::Affine& t, zelk_ui::TextRenderer& text,
                           const zelk_ui::Theme& theme) {
  if (!overlay.open || overlay.bounds.width() <= 0) return;
  // Laid out for another text scale (or not yet): paint from a fresh geometry without keeping it.
  const OverlayGeometry g = overlay.geometry && overlay.geometry->scale == theme.text_scale
                                ? *overlay.geometry
                                : shortcut_overlay_geometry(overlay.bounds, text, theme);
  zelk_ui::ModalFrame frame = g.card;
  frame.hover = g.frame.control && g.frame.control->contains(overlay.pointer);
  zelk_ui::ModalFrame::paint_backdrop(scene, t, text, theme, g.frame, frame);

  const zelk_ui::Rect& c = g.frame.content;
  const char* note = g.wide ? "Opening marks mail read. Preview is explicitly read-state neutral."
                            : "Mail’s shortcuts use the same actions as buttons and menus.";
  text.draw_text(scene, t, note, {c.x0, c.y0 + 2 * g.scale}, 12.0f, theme.text_tertiary, c.width());

  const double scroll = std::clamp(overlay.scroll, 0.0, g.max_scroll);
  const zelk_ui::SceneLayer clip(scene, t, g.table_clip());
  for (std::size_t i = 0; i < kShortcutRows.size(); ++i) {
    paint_row(scene, t, text, theme, g, kShortcutRows[i], g.cell_origin(i, scroll));
  }
}

}  // namespace mail::shortcut_overlay
