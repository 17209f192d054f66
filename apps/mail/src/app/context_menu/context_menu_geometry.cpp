/*
 * Computes the menu and dialog rectangles in window coordinates. Menu sizes are constants in
 * units, all multiplied by one scale factor. context_menu_scale picks the factor,
 * context_menu_rect places the menu at its anchor and keeps it inside the window, and
 * context_menu_entry_rect stacks rows below the header. context_menu_geometry bundles all three so
 * that callers compute the scale once. The dialog and its buttons use fixed pixel sizes, and the
 * buttons are measured from the dialog's bottom-right corner.
 */
#include "app/context_menu/context_menu_geometry.hpp"
#include "ui/scale.hpp"

#include <algorithm>

namespace mail::app {
namespace {

constexpr double kMenuWidth = 248;
constexpr double kHeaderHeight = 54;
constexpr double kEntryHeight = 36;
// Rows start 48 units down, inside the 54-unit header allowance, so with n rows the last one ends
// at 48 + 36n, six units above the menu's bottom edge at 54 + 36n.
constexpr double kEntriesTop = 48;
constexpr double kEntryInset = 6;
// Room kept between the menu and the window's edges: 4 px left and top, 8 px right and bottom.
constexpr double kLeadMargin = 4;
constexpr double kTrailMargin = 8;

double menu_height_units(std::size_t entries) {
  return kHeaderHeight + kEntryHeight * static_cast<double>(entries);
}

}  // namespace

std::optional<std::size_t> ContextMenuGeometry::entry_at(zelk_ui::Point point) const {
  // The search runs backwards. Where two rows both contain a point, as on an edge they may share,
  // entry_at answers the later row and hovered answers the earlier one.
  for (std::size_t i = entries.size(); i-- > 0;) {
    if (entries[i].contains(point)) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> ContextMenuGeometry::hovered(zelk_ui::Point point) const {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].contains(point)) return i;
  }
  return std::nullopt;
}

double context_menu_scale(std::size_t entries, const zelk_ui::Rect& window, double text_scale) {
  // The fit limits below can push the scale under 0.75. For example, a 400-wide window leaves 388
  // px of room, so a scale of 2 drops to 388/248 ≈ 1.56. A window with no positive room skips that
  // limit.
  double s = std::clamp(zelk_ui::usable_scale(text_scale), 0.75, 2.0);
  const double room_x = window.width() - kLeadMargin - kTrailMargin;
  const double room_y = window.height() - kLeadMargin - kTrailMargin;
  if (room_x > 0) s = std::min(s, room_x / kMenuWidth);
  if (room_y > 0) s = std::min(s, room_y / menu_height_units(entries));
  return s;
}

zelk_ui::Rect context_menu_rect(const ContextMenu& menu, const zelk_ui::Rect& window,
                                double text_scale) {
  const double s = context_menu_scale(menu.entries.size(), window, text_scale);
  const double width = kMenuWidth * s;
  const double height = menu_height_units(menu.entries.size()) * s;
  // The min keeps the right edge 8 px inside the window, and the max then wins for the left
  // margin. For example, with x0 0, x1 500, width 248 and anchor 400, x0 becomes min(400, 244) =
  // 244, so the menu spans 244..492.
  const double x0 =
      std::max(std::min(menu.anchor.x, window.x1 - width - kTrailMargin), window.x0 + kLeadMargin);
  const double y0 =
      std::max(std::min(menu.anchor.y, window.y1 - height - kTrailMargin), window.y0 + kLeadMargin);
  return {x0, y0, x0 + width, y0 + height};
}

zelk_ui::Rect context_menu_entry_rect(const zelk_ui::Rect& menu_rect, double scale,
                                      std::size_t entry) {
  const double y0 =
      menu_rect.y0 + kEntriesTop * scale + kEntryHeight * scale * static_cast<double>(entry);
  return {menu_rect.x0 + kEntryInset * scale, y0, menu_rect.x1 - kEntryInset * scale,
          y0 + kEntryHeight * scale};
}

ContextMenuGeometry context_menu_geometry(const ContextMenu& menu, const zelk_ui::Rect& window,
                                          double text_scale) {
  ContextMenuGeometry g;
  g.scale = context_menu_scale(menu.entries.size(), window, text_scale);
  g.menu = context_menu_rect(menu, window, text_scale);
  g.entries.reserve(menu.entries.size());
  for (std::size_t i = 0; i < menu.entries.size(); ++i) {
    g.entries.push_back(context_menu_entry_rect(g.menu, g.scale, i));
  }
  return g;
}

zelk_ui::Rect centered_dialog_rect(const zelk_ui::Rect& window) {
  // A window 300 wide gives min(260, 420) = 260; a window 40 or fewer pixels wide gives width 0.
  const double width = std::max(std::min(window.width() - 40, 420.0), 0.0);
  const double height = std::max(std::min(window.height() - 40, 206.0), 0.0);
  const zelk_ui::Point c = window.center();
  return {c.x - width / 2, c.y - height / 2, c.x + width / 2, c.y + height / 2};
}

zelk_ui::Rect purge_cancel_button_rect(const zelk_ui::Rect& dialog) {
  // Neither button is scaled. Both are 34 px tall and end 18 px above the dialog's bottom; Cancel
  // is 86 wide, Confirm is 142 wide, with a 10 px gap between them.
  return {dialog.x1 - 262, dialog.y1 - 52, dialog.x1 - 176, dialog.y1 - 18};
}

zelk_ui::Rect purge_confirm_button_rect(const zelk_ui::Rect& dialog) {
  return {dialog.x1 - 166, dialog.y1 - 52, dialog.x1 - 24, dialog.y1 - 18};
}

}  // namespace mail::app
