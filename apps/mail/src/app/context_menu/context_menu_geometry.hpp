#pragma once
// Where the context menu and the purge dialog sit. Painting, hit testing and accessibility take
// their rectangles from here only, so what is hit is what is painted and described.
#include <cstddef>
#include <optional>
#include <vector>

#include "app/context_menu/context_menu.hpp"
#include "ui/geometry.hpp"

namespace mail::app {

// One scale for the menu, its entries, their hit rows and their painting: the text scale limited
// to 0.75..2, and smaller still when the menu would not otherwise fit in the window.
struct ContextMenuGeometry {
  double scale = 1.0;
  zelk_ui::Rect menu;
  std::vector<zelk_ui::Rect> entries;

  // The last entry containing `point`, as the hit rows are searched; none outside every entry.
  std::optional<std::size_t> entry_at(zelk_ui::Point point) const;
  // The first entry containing `point`, which painting highlights.
  std::optional<std::size_t> hovered(zelk_ui::Point point) const;
};

double context_menu_scale(std::size_t entries, const zelk_ui::Rect& window, double text_scale);
// 248 s wide and s (54 + 36 n) tall at the anchor, moved to stay 8 px inside the right and bottom
// edges and 4 px inside the left and top ones.
zelk_ui::Rect context_menu_rect(const ContextMenu& menu, const zelk_ui::Rect& window,
                                double text_scale);
zelk_ui::Rect context_menu_entry_rect(const zelk_ui::Rect& menu_rect, double scale,
                                      std::size_t entry);
ContextMenuGeometry context_menu_geometry(const ContextMenu& menu, const zelk_ui::Rect& window,
                                          double text_scale);

// The purge dialog: at most 420 x 206, 20 px inside the window on every side, centred.
zelk_ui::Rect centered_dialog_rect(const zelk_ui::Rect& window);
zelk_ui::Rect purge_cancel_button_rect(const zelk_ui::Rect& dialog);
zelk_ui::Rect purge_confirm_button_rect(const zelk_ui::Rect& dialog);

}  // namespace mail::app
