#pragma once
// One surface of the window (a dialog, a sheet, a menu, the composer, the panes): everything the
// window asks of it, behind one interface. The window keeps its surfaces in one list ordered bottom
// to top, and reads every order from that list: painting and layout walk it upwards; routing,
// description, focus and semantic actions walk it downwards from the top.
#include <cstdint>
#include <optional>

#include "document/document.hpp"
#include "ui/widget.hpp"

namespace mail::app {

// Whether an event is done with, or goes on to the surface beneath.
enum class Route : std::uint8_t { Continue, Done };

struct SurfaceInput {
  const zelk_ui::Event& event;
  const zelk_ui::Modifiers& modifiers;
  zelk_document::Document& doc;
  bool& handled;
  double scale;
};

// Moves made while a surface was closed, or covered by one above it, never reached it: before a
// press or a scroll it is told where the pointer (`logical`, as the window state keeps it) is now,
// so it acts there and not where the pointer last left it.
inline std::optional<zelk_ui::PointerMove> pointer_catch_up(const SurfaceInput& in,
                                                            zelk_ui::Point logical) {
  if (!std::holds_alternative<zelk_ui::PointerButton>(in.event) &&
      !std::holds_alternative<zelk_ui::Scroll>(in.event))
    return std::nullopt;
  return zelk_ui::PointerMove{{logical.x * in.scale, logical.y * in.scale}};
}

struct SurfaceLayout {
  const zelk_ui::LayoutTree& tree;
  double origin_x;
  double origin_y;
};

struct SurfacePaint {
  zelk_ui::Scene& scene;
  const zelk_ui::Affine& t;
  zelk_ui::TextRenderer& text;
  const zelk_ui::Theme& theme;
  zelk_ui::DrawContext& cx;
  const zelk_ui::PermissionContext& presence;
};

class Surface {
 public:
  Surface() = default;
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  virtual ~Surface() = default;

  // Shown over the panes: the list takes no row press while one is.
  virtual bool covers_panes() const { return false; }
  virtual Route route(const SurfaceInput&) { return Route::Continue; }
  virtual void lay_out(const SurfaceLayout&) {}
  // Painting reads state and never changes it.
  virtual void paint(const SurfacePaint&) {}
  // The topmost surface with a node describes the whole window.
  virtual std::optional<zelk_ui::AccessNode> describe() const { return std::nullopt; }
  // None when the address is not under this surface's prefix; otherwise whether it was handled.
  virtual std::optional<bool> act(const zelk_ui::SemanticAction&, zelk_document::Document&) {
    return std::nullopt;
  }
  // The topmost surface that holds the focus answers for its rectangle.
  virtual bool holds_focus() const { return false; }
  virtual std::optional<zelk_ui::Rect> focus_rect() const { return std::nullopt; }
  virtual bool is_dirty() const { return false; }
  virtual void clear_dirty() {}
  // `tick` is the frame's short wake-up, for a surface waiting on work in the background.
  virtual std::optional<zelk_ui::Instant> next_wakeup(zelk_ui::Instant) const {
    return std::nullopt;
  }
};

}  // namespace mail::app
