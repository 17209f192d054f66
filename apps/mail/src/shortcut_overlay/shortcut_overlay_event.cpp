/*
 * Handles each window event while the card is open. Keys can close it, pointer moves and scrolls
 * update its state, and a primary press can dismiss it. Every change sets dirty so the owner
 * repaints.
 */
#include <cmath>
#include <limits>

#include "shortcut_overlay/shortcut_overlay.hpp"
#include "ui/scale.hpp"

namespace mail::shortcut_overlay {
namespace {

// Closing keeps the scroll; open_shortcut_overlay resets it to the top.
void close(ShortcutOverlay& overlay) {
  overlay.open = false;
  overlay.dirty = true;
}

struct EventHandler {
  ShortcutOverlay& overlay;
  double window_scale;

  void operator()(const zelk_ui::KeyEvent& key) const {
    if (!key.pressed()) return;
    if (key.is(zelk_ui::NamedKey::Escape) || key.text() == "?") close(overlay);
  }
  void operator()(const zelk_ui::PointerMove& move) const {
    // Dirty is set only on an actual change of logical position, so a repeated position causes no
    // repaint.
    const zelk_ui::Point p = move.logical(window_scale);
    if (p != overlay.pointer) {
      overlay.pointer = p;
      overlay.dirty = true;
    }
  }
  void operator()(const zelk_ui::Scroll& scroll) const {
    const double max_scroll = overlay.geometry ? overlay.geometry->max_scroll : 0.0;
    const double scale = overlay.geometry ? overlay.geometry->scale : 1.0;
    double change = 0;
    if (const auto* lines = std::get_if<zelk_ui::LineDelta>(&scroll.delta)) {
      // A line scrolls 36 text-scaled pixels, negated: y = -2 at scale 1.5 gives +108. A pixel
      // delta is divided by the window scale, so -40 device pixels at scale 2 scroll 20.
      change = lines->y * -36 * scale;
    } else {
      change = -std::get<zelk_ui::PixelDelta>(scroll.delta).y / window_scale;
    }
    // A non-finite delta is dropped before it can reach the clamp.
    if (!std::isfinite(change)) return;
    // Clamped to [0, max_scroll]; before any layout max_scroll is 0, so nothing scrolls.
    const double next = std::clamp(overlay.scroll + change, 0.0, max_scroll);
    if (std::abs(next - overlay.scroll) > std::numeric_limits<double>::epsilon()) {
      overlay.scroll = next;
      overlay.dirty = true;
    }
  }
  void operator()(const zelk_ui::PointerLost&) const {}
  void operator()(const zelk_ui::PointerButton& button) const {
    // Tests the position stored by the last pointer move, not one carried by the button event.
    if (!button.primary_press() || !overlay.geometry) return;
    if (overlay.geometry->frame.dismisses(overlay.pointer.x, overlay.pointer.y)) close(overlay);
  }
};

}  // namespace

void open_shortcut_overlay(ShortcutOverlay& overlay) {
  if (overlay.open) return;
  overlay.open = true;
  overlay.dirty = true;
  overlay.scroll = 0;
}

bool shortcut_overlay_event(ShortcutOverlay& overlay, const zelk_ui::Event& event,
                            double window_scale) {
  if (!overlay.open) return false;
  // usable_scale applies the header's rule that a scale of 0 or below counts as 1. This keeps the
  // pixel-delta division meaningful.
  std::visit(EventHandler{overlay, zelk_ui::usable_scale(window_scale)}, event);
  return true;
}

}  // namespace mail::shortcut_overlay
