/*
 * Builds the overlay's accessibility tree: a modal dialog node whose children are one label per
 * shortcut row, each reading "label: keys", for example "Compose: C".
 */
#include <string>
#include <vector>

#include "shortcut_overlay/shortcut_overlay.hpp"

namespace mail::shortcut_overlay {

zelk_ui::AccessNode shortcut_row_node(const ShortcutRow& row) {
  std::string label;
  label.append(row.label).append(": ").append(row.keys);
  return zelk_ui::AccessNode(zelk_ui::AccessRole::Label, std::move(label));
}

zelk_ui::AccessNode shortcut_overlay_access_node(const ShortcutOverlay& overlay) {
  std::vector<zelk_ui::AccessNode> rows;
  rows.reserve(kShortcutRows.size());
  for (const ShortcutRow& row : kShortcutRows) rows.push_back(shortcut_row_node(row));
  zelk_ui::AccessStates states;
  states.modal = true;
  // Bounds are the laid-out panel, or an empty rectangle before any layout, so the node can still
  // be built without geometry.
  return zelk_ui::AccessNode(zelk_ui::AccessRole::Dialog, "Mail keyboard shortcuts")
      .with_description(
          "Shortcut reference. Open marks the selected message read; Preview keeps its unread "
          "state.")
      .with_bounds(overlay.geometry ? overlay.geometry->frame.panel : zelk_ui::Rect{})
      .with_states(states)
      .with_children(std::move(rows));
}

}  // namespace mail::shortcut_overlay
