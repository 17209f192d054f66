/*
 * Computes where the card and its table sit for a window and keeps the result on the overlay.
 * shortcut_overlay_geometry depends only on the bounds, text renderer and theme.
 * layout_shortcut_overlay stores that result, clamps the scroll into the new range, and marks
 * dirty only when the window, text scale or panel changed.
 */
#include <algorithm>

#include "shortcut_overlay/shortcut_overlay.hpp"

namespace mail::shortcut_overlay {

zelk_ui::Point OverlayGeometry::cell_origin(std::size_t row, double scroll) const {
  const std::size_t column = row / rows_per_column;
  const std::size_t line = row % rows_per_column;
  return {frame.content.x0 + static_cast<double>(column) * (column_width + column_gap),
          table_top + static_cast<double>(line) * row_height - scroll};
}

zelk_ui::Rect OverlayGeometry::table_clip() const {
  // The bottom never rises above table_top, so content shorter than 31 x S gives an empty clip
  // rather than an inverted one.
  return {frame.content.x0, table_top, frame.content.x1, std::max(table_top, frame.content.y1)};
}

OverlayGeometry shortcut_overlay_geometry(const zelk_ui::Rect& bounds, zelk_ui::TextRenderer& text,
                                          const zelk_ui::Theme& theme) {
  OverlayGeometry g;
  g.scale = theme.text_scale;
  const double s = g.scale;
  // At S = 1.5 the card is wide from 930 pixels of window width.
  g.wide = bounds.width() >= 620 * s;
  g.card.title = g.wide ? "Keyboard shortcuts" : "Shortcuts";
  g.card.height = g.wide ? 338 : 548;
  g.card.max_width = 700;
  g.frame = zelk_ui::ModalFrame::layout(g.card, bounds, text, theme);
  const zelk_ui::Rect& c = g.frame.content;
  g.columns = g.wide ? 2 : 1;
  // Ceiling division: 11 rows give 6 per column when wide and 11 when narrow.
  g.rows_per_column = (kShortcutRows.size() + g.columns - 1) / g.columns;
  g.row_height = (g.wide ? 27 : 43) * s;
  g.table_top = c.y0 + 31 * s;
  g.column_gap = 28 * s;
  // The content width less the gaps between columns, split evenly; a single column has no gap.
  g.column_width = (c.width() - g.column_gap * static_cast<double>(g.columns - 1)) /
                   static_cast<double>(g.columns);
  // How far the last row's bottom passes the content's bottom. For narrow at S = 1 this is 11 x 43
  // + 31 = 504 less the content height, so a 400-pixel content area can scroll 104.
  g.max_scroll =
      std::max(static_cast<double>(g.rows_per_column) * g.row_height + g.table_top - c.y1, 0.0);
  return g;
}

void layout_shortcut_overlay(ShortcutOverlay& overlay, const zelk_ui::Rect& bounds,
                             zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme) {
  // A zero-width window drops the geometry but records its bounds. Drawing then paints nothing,
  // and the next real layout counts as moved.
  if (bounds.width() <= 0) {
    overlay.geometry.reset();
    overlay.bounds = bounds;
    return;
  }
  OverlayGeometry next = shortcut_overlay_geometry(bounds, text, theme);
  const bool moved = bounds != overlay.bounds || !overlay.geometry ||
                     overlay.geometry->scale != next.scale ||
                     overlay.geometry->frame.panel != next.frame.panel;
  overlay.bounds = bounds;
  overlay.geometry = std::move(next);
  // A larger window or smaller text can lower max_scroll below the current scroll.
  overlay.scroll = std::clamp(overlay.scroll, 0.0, overlay.geometry->max_scroll);
  if (moved) overlay.dirty = true;
}

}  // namespace mail::shortcut_overlay
