/*
 * Drives one window's frames. Events and semantic actions go to the root widget together with the
 * document, and each is followed by a commit and a throttled save. frame syncs the widget tree
 * with the document, lays it out again on resize or when dirty, and repaints only when something
 * visible may have changed. A tooltip is asked for once each time the pointer rests for
 * kTooltipDelay. wants_frame and next_wakeup tell the host when to call frame again, and finish
 * forces and flushes the last save.
 */
#include "ui/launch/frame_loop.hpp"

#include "base/fatal.hpp"
#include "base/log.hpp"
#include "ui/painters/tooltip.hpp"

namespace zelk_ui::launch {

FrameLoop::FrameLoop(std::unique_ptr<Widget> root, DocumentSlot document, Theme theme, Size window,
                     double scale)
    : root_(std::move(root)),
      document_(std::move(document)),
      theme_(std::move(theme)),
      window_(window),
      scale_(scale) {
  // Every method dereferences root_ without checking, so a null root stops the program here.
  if (!root_) base::fatal("frame loop without a root widget");
}

void FrameLoop::resize(Size window, double scale) {
  // An unchanged size and scale are ignored, so repeated resize events cost no layout.
  if (window == window_ && scale == scale_) return;
  window_ = window;
  scale_ = scale;
  needs_layout_ = true;
  input_since_frame_ = true;
}

void FrameLoop::layout() {
  LayoutTree tree(scale_);
  const NodeId node = root_->build_layout(tree, theme_);
  // On failure the previous positions stay applied and layouts_ is not counted; frame still clears
  // needs_layout_, so no retry happens until something else changes.
  if (auto done = tree.compute(node, window_); !done) {
    base::log::error("zelk_ui", "layout failed", {{"error", done.error()}});
    return;
  }
  root_->apply_layout(tree, node, 0, 0);
  ++layouts_;
}

void FrameLoop::frame(Scene& scene, TextRenderer& text, Instant now) {
  // Asked before the sync, which may move it: a wake-up that came due is a frame to paint.
  const std::optional<Instant> wake = root_->next_wakeup();
  const bool wake_due = wake && now >= *wake;
  root_->sync(document_.document(), SyncContext{now, frames_, input_since_frame_});
  input_since_frame_ = false;
  document_.commit();
  bool laid_out = false;
  if (needs_layout_ || root_->is_dirty()) {
    layout();
    needs_layout_ = false;
    laid_out = true;
  }
  // Comparing tooltip_asked_for_ with the rest instant makes the tooltip due once per rest: paint
  // records that instant, and this stays false until the pointer moves again.
  const bool tooltip_due = tooltips_ && pointer_rest_since_ &&
                           now - *pointer_rest_since_ >= kTooltipDelay &&
                           tooltip_asked_for_ != pointer_rest_since_;
  // The surface keeps the last frame: when nothing changed, painting it again would only cost.
  const bool repaint = laid_out || &scene != painted_scene_ || pointer_moved_ || tooltip_dirty_ ||
                       tooltip_due || wake_due || root_->needs_animation_frame();
  // A scene other than the one painted last holds an unknown picture, so it always gets a full
  // paint.
  if (repaint) paint(scene, text, now);
  root_->clear_dirty();
  ++frames_;
  // Runs on every frame, so a change that is waiting out its second gets saved without further
  // input.
  document_.maybe_save(now);
}

void FrameLoop::paint(Scene& scene, TextRenderer& text, Instant now) {
  cx_.now = now;
  cx_.frame = frames_;
  text.set_text_scale(theme_.text_scale);
  text.paint_on(&scene);
  scene.begin_frame();
  const Rect window{0, 0, window_.width, window_.height};
  // A root that fills the whole window with the same opaque colour makes clearing it first a
  // wasted pass over every pixel.
  const bool covered = root_->paints_own_background() && theme_.list_background.a >= 1.0f &&
                       root_->bounds_rect().intersect(window) == window;
  if (!covered) scene.fill_rect(Affine::identity(), window, theme_.list_background);
  root_->draw(scene, Affine::identity(), text, theme_, cx_);
  tooltip_.reset();
  tooltip_dirty_ = false;
  // Lacks the once-per-rest test, so a tooltip already shown is drawn again on every repaint while
  // the pointer stays at rest.
  if (tooltips_ && pointer_rest_since_ && now - *pointer_rest_since_ >= kTooltipDelay) {
    tooltip_asked_for_ = pointer_rest_since_;
    tooltip_ = root_->tooltip();
    if (tooltip_) {
      Tooltip::paint(scene, Affine::identity(), text, theme_,
                     Rect{0, 0, window_.width, window_.height}, cx_.pointer, *tooltip_);
    }
  }
  scene.end_frame();
  text.paint_on(nullptr);
  painted_scene_ = &scene;
  pointer_moved_ = false;
  ++paints_;
}

bool FrameLoop::dispatch(const Event& event, const Modifiers& modifiers, Instant now) {
  if (const auto* move = std::get_if<PointerMove>(&event)) {
    cx_.pointer = move->logical(scale_);
    cx_.pointer_inside = true;
    pointer_rest_since_ = now;
    pointer_moved_ = true;
  } else {
    // Any other input hides the tooltip until the pointer rests again.
    pointer_rest_since_.reset();
  }
  input_since_frame_ = true;
  const bool had_tooltip = tooltip_.has_value();
  bool handled = false;
  root_->handle_event(event, modifiers, document_.document(), handled, scale_);
  document_.commit();
  document_.maybe_save(now);
  // had_tooltip is read before the event is handled, so a tooltip visible at that moment forces
  // the next frame to repaint without it.
  if (had_tooltip) tooltip_dirty_ = true;  // the shown tooltip must go
  return handled;
}

bool FrameLoop::perform_semantic_action(const SemanticAction& action, Instant now) {
  input_since_frame_ = true;
  const bool done = perform_semantic_action_in_tree(*root_, action, document_.document());
  document_.commit();
  document_.maybe_save(now);
  return done;
}

bool FrameLoop::wants_frame() const {
  return needs_layout_ || tooltip_dirty_ || root_->is_dirty() || root_->needs_idle_sync() ||
         root_->needs_animation_frame();
}

std::optional<Instant> FrameLoop::next_wakeup() const {
  std::optional<Instant> wake = root_->next_wakeup();
  // The earliest of the widget's wake-up, the pending save and the tooltip's due time wins.
  if (const auto save = document_.save_due(); save && (!wake || *save < *wake)) wake = save;
  if (tooltips_ && pointer_rest_since_ && tooltip_asked_for_ != pointer_rest_since_) {
    const Instant due = *pointer_rest_since_ + kTooltipDelay;
    if (!wake || due < *wake) wake = due;
  }
  return wake;
}

void FrameLoop::finish(Instant now) {
  root_->before_exit(document_.document());
  document_.commit();
  // force skips the one-second throttle, and flush then waits until the writer has finished.
  document_.maybe_save(now, true);
  document_.flush();
}

}  // namespace zelk_ui::launch
