#pragma once
// One window's frame loop, shared by every host: sync, layout when dirty, draw, input, and the
// questions of when the next frame is due. Hosts own the clock, the surface and the event source.
#include <memory>
#include <optional>
#include <string>

#include "ui/launch/document_slot.hpp"
#include "ui/scene.hpp"
#include "ui/text_renderer.hpp"
#include "ui/theme.hpp"
#include "ui/widget.hpp"

namespace zelk_ui::launch {

// How long the pointer rests before the root widget is asked for a tooltip.
inline constexpr auto kTooltipDelay = std::chrono::milliseconds(600);

class FrameLoop {
 public:
  FrameLoop(std::unique_ptr<Widget> root, DocumentSlot document, Theme theme, Size window,
            double scale);

  // One frame at `now`: sync, layout when needed, clear the dirty flags. `scene` is painted only
  // when something may look different: a layout, a pointer move, a tooltip, an animation, a
  // wake-up the widget asked for, or a scene other than the last one; otherwise it keeps the last
  // frame.
  void frame(Scene& scene, TextRenderer& text, Instant now);
  // Hands one input event to the widget; pointer moves also update the drawing context.
  bool dispatch(const Event& event, const Modifiers& modifiers, Instant now);
  bool perform_semantic_action(const SemanticAction& action, Instant now);
  void resize(Size window, double scale);
  void set_tooltips(bool enabled) { tooltips_ = enabled; }

  // A frame is wanted now (dirty, idle sync or animation), or at `next_wakeup`.
  bool wants_frame() const;
  // The widget's own wake-up, or the moment a resting pointer's tooltip is due.
  std::optional<Instant> next_wakeup() const;
  // The tooltip shown by the last frame, if any.
  const std::optional<std::string>& shown_tooltip() const { return tooltip_; }

  Widget& root() { return *root_; }
  const Theme& theme() const { return theme_; }
  Size window() const { return window_; }
  double scale() const { return scale_; }
  DocumentSlot& document() { return document_; }
  std::uint64_t frames() const { return frames_; }
  std::uint64_t layouts() const { return layouts_; }
  std::uint64_t paints() const { return paints_; }
  // At exit: lets the widget write what it still holds, then saves a changed document
  // unconditionally and waits until it is written.
  void finish(Instant now);

 private:
  void layout();
  void paint(Scene& scene, TextRenderer& text, Instant now);

  std::unique_ptr<Widget> root_;
  DocumentSlot document_;
  Theme theme_;
  Size window_;
  double scale_;
  bool needs_layout_ = true;
  DrawContext cx_;
  std::optional<Instant> pointer_rest_since_;
  std::optional<Instant> tooltip_asked_for_;  // the rest the root was last asked about
  std::optional<std::string> tooltip_;
  bool tooltip_dirty_ = false;
  bool tooltips_ = true;
  std::uint64_t frames_ = 0;
  std::uint64_t layouts_ = 0;
  std::uint64_t paints_ = 0;
  const Scene* painted_scene_ = nullptr;  // identity only: the surface that holds the last frame
  bool pointer_moved_ = false;
  bool input_since_frame_ = false;
};

}  // namespace zelk_ui::launch
