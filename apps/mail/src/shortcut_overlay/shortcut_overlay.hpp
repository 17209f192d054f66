#pragma once
// The keyboard-shortcut reference card: a modal dialog over the whole window, opened by "?" and
// closed by Escape, "?" or a click outside it. While open it takes every input event of the
// window. The application owns one and calls, per stage: `shortcut_overlay_event` first for every
// event, `layout_shortcut_overlay` on every layout, `shortcut_overlay_access_node` as the whole
// tree while it is open, and `draw_shortcut_overlay` last when painting. UI thread only.
#include <array>
#include <optional>
#include <string_view>

#include "ui/access.hpp"
#include "ui/event.hpp"
#include "ui/geometry.hpp"
#include "ui/painters/modal.hpp"
#include "ui/scene.hpp"
#include "ui/text_renderer.hpp"
#include "ui/theme.hpp"

namespace mail::shortcut_overlay {

struct ShortcutRow {
  std::string_view label;
  std::string_view keys;
};

inline constexpr std::array<ShortcutRow, 11> kShortcutRows{{
    {"Open selected message (marks it read)", "Enter"},
    {"Preview selected message (keeps unread)", "P"},
    {"Browse selected message", "↑ / ↓"},
    {"Search mail", "/ or Cmd/Ctrl-F"},
    {"Compose", "C"},
    {"Reply / star / archive", "R / S / E"},
    {"Mark unread / move to Trash", "U / Delete"},
    {"Select messages / select all", "X / Cmd/Ctrl-A"},
    {"Permanently delete selected Trash", "Shift-Delete"},
    {"Refresh current folder", "F5"},
    {"Close this reference", "Esc"},
}};

// Where the card and its table sit for one window rectangle and text scale. Layout, painting,
// hit testing and accessibility all read this one value.
struct OverlayGeometry {
  zelk_ui::ModalFrame card;    // title and wanted size
  zelk_ui::ModalLayout frame;  // where the card landed
  bool wide = true;
  double scale = 1.0;  // the theme's text scale S
  std::size_t columns = 2;
  std::size_t rows_per_column = 6;
  double row_height = 27;
  double table_top = 0;
  double column_gap = 28;
  double column_width = 0;
  double max_scroll = 0;

  // The top-left corner of row i's cell with the table scrolled by `scroll`.
  zelk_ui::Point cell_origin(std::size_t row, double scroll) const;
  // The visible part of the table: the clip of its rows.
  zelk_ui::Rect table_clip() const;
};

struct ShortcutOverlay {
  std::optional<OverlayGeometry> geometry;  // none until laid out for the current bounds
  zelk_ui::Rect bounds;                     // the window rectangle of the last layout
  zelk_ui::Point pointer;                   // logical pixels
  double scroll = 0;
  bool open = false;
  bool dirty = true;
};

// Opens the card at the top of its table; an open card stays as it is.
void open_shortcut_overlay(ShortcutOverlay& overlay);

// True when the event was consumed, which is every event while the card is open. A window scale
// of 0 or below counts as 1.
bool shortcut_overlay_event(ShortcutOverlay& overlay, const zelk_ui::Event& event,
                            double window_scale);

// Places the card in `bounds` with the theme's text scale: wide (two columns, "Keyboard
// shortcuts") from 620 x S on, else narrow (one column, "Shortcuts").
OverlayGeometry shortcut_overlay_geometry(const zelk_ui::Rect& bounds, zelk_ui::TextRenderer& text,
                                          const zelk_ui::Theme& theme);
void layout_shortcut_overlay(ShortcutOverlay& overlay, const zelk_ui::Rect& bounds,
                             zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme);

zelk_ui::AccessNode shortcut_row_node(const ShortcutRow& row);
zelk_ui::AccessNode shortcut_overlay_access_node(const ShortcutOverlay& overlay);

// Paints nothing while closed or before a layout with a non-empty window.
void draw_shortcut_overlay(const ShortcutOverlay& overlay, zelk_ui::Scene& scene,
                           const zelk_ui::Affine& transform, zelk_ui::TextRenderer& text,
                           const zelk_ui::Theme& theme);

}  // namespace mail::shortcut_overlay
