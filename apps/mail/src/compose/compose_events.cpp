/*
 * Routes input events for the compose window. handle_event dispatches on the event variant. Keys
 * go to handle_key. Pointer moves either pass hover to the inputs or drive the move or resize drag
 * stored in drag_. Primary presses go to handle_primary_press, which tries edge_at (resize) before
 * hit_at (laid-out regions). Each result pairs a "consumed" flag with a ComposeRequest that the
 * caller acts on. Releases and pointer loss are also forwarded to the window's own text inputs so
 * they can end their text drags.
 */
#include <algorithm>

#include "compose/compose_window.hpp"
#include "ui/scale.hpp"

namespace mail::compose {
namespace {

using zelk_ui::Event;
using zelk_ui::NamedKey;

// A press counts as on an edge when it lies within this many logical units of it. For example,
// with frame x1 = 600, a press at x = 594 gives 6 ≤ 8, which is the Right edge.
constexpr double kEdgeTolerance = 8;

// Marks the event as consumed and attaches an optional request, which defaults to None.
ComposeEventResult consumed(ComposeRequest request = ComposeRequest::None) {
  return {true, request};
}

}  // namespace

ComposeEventResult ComposeWindow::handle_event(const Event& event,
                                               const zelk_ui::Modifiers& modifiers,
                                               zelk_document::Document& doc, double scale) {
  // A closed window acts on nothing and returns the default result.
  if (!open_) return {};
  // The scale is normalised before any pointer is converted, so all stored coordinates are
  // logical.
  scale = zelk_ui::usable_scale(scale);
  if (const auto* key = std::get_if<zelk_ui::KeyEvent>(&event))
    return handle_key(*key, event, modifiers, doc, scale);
  if (const auto* move = std::get_if<zelk_ui::PointerMove>(&event)) {
    // pointer_ is the one position used by every later hit, edge and frame test, including those
    // made for scroll and button events.
    pointer_ = move->logical(scale);
    dirty_ = true;
    // With no drag active, the move is only hover feedback. It counts as consumed only inside the
    // frame, so moves elsewhere pass through.
    if (std::holds_alternative<std::monostate>(drag_)) {
      handle_move(event, modifiers, doc, scale);
      return {frame_.contains(pointer_), ComposeRequest::None};
    }
    // The offset captured at press time keeps the grab point under the pointer while the size
    // stays the same. For example, a press at (120, 50) on a frame at (100, 40) gives offset (20,
    // 10). Moving to (300, 200) then puts x0 at 280 and y0 at 190.
    if (const auto* moving = std::get_if<DragMoving>(&drag_)) {
      const double w = frame_.width(), h = frame_.height();
      frame_.x0 = pointer_.x - moving->offset.x;
      frame_.y0 = pointer_.y - moving->offset.y;
      frame_.x1 = frame_.x0 + w;
      frame_.y1 = frame_.y0 + h;
    } else if (const auto* resizing = std::get_if<DragResizing>(&drag_)) {
      const zelk_ui::Rect& s = resizing->start_frame;
      const double dx = pointer_.x - resizing->start_pointer.x;
      const double dy = pointer_.y - resizing->start_pointer.y;
      const ResizeEdge e = resizing->edge;
      if (e == ResizeEdge::Right || e == ResizeEdge::BottomRight)
        frame_.x1 = std::max(s.x1 + dx, s.x0 + kMinComposeWidth);
      if (e == ResizeEdge::Left || e == ResizeEdge::BottomLeft)
        frame_.x0 = std::min(s.x0 + dx, s.x1 - kMinComposeWidth);
      if (e == ResizeEdge::Bottom || e == ResizeEdge::BottomLeft || e == ResizeEdge::BottomRight)
        frame_.y1 = std::max(s.y1 + dy, s.y0 + kMinComposeHeight);
    }
    // Clamping and then re-laying out keeps the hit rectangles in step with the moved frame before
    // the next test.
    clamp_geometry();
    layout();
    return consumed();
  }
  if (std::holds_alternative<zelk_ui::PointerLost>(event)) {
    // A move or resize of the window, or a text drag, in progress stays where it got to.
    bool ignored = false;
    for (auto* input : {&to_, &cc_, &bcc_, &subject_, &plain_body_})
      input->handle_event(event, modifiers, doc, ignored, scale);
    // The link prompt exists only while it is open, and only then is it told.
    if (link_prompt_) link_prompt_->handle_event(event, modifiers, doc, ignored, scale);
    drag_ = std::monostate{};
    return {};
  }
  // On release, every input sees the event first. A release that ends a window drag is consumed,
  // and any other release is consumed only inside the frame.
  if (const auto* button = std::get_if<zelk_ui::PointerButton>(&event)) {
    if (button->state == zelk_ui::ButtonState::Released) {
      // The inputs end their own text drags; their answers do not decide routing.
      bool ignored = false;
      for (auto* input : {&to_, &cc_, &bcc_, &subject_, &plain_body_})
        input->handle_event(event, modifiers, doc, ignored, scale);
      if (link_prompt_) link_prompt_->handle_event(event, modifiers, doc, ignored, scale);
      if (!std::holds_alternative<std::monostate>(drag_)) {
        drag_ = std::monostate{};
        return consumed();
      }
      return {frame_.contains(pointer_), ComposeRequest::None};
    }
    // Non-primary presses do nothing. A primary press outside the frame is still consumed, but
    // without any action.
    if (!button->primary_press()) return {frame_.contains(pointer_), ComposeRequest::None};
    if (!frame_.contains(pointer_)) return consumed();
    return handle_primary_press(event, modifiers, doc, scale);
  }
  // Scroll outside the frame is not consumed. Scroll inside the frame is consumed even when it is
  // not over the body. Only scroll over the body moves anything: the plain input scrolls itself,
  // while the rich editor is scrolled by the negated vertical amount.
  if (const auto* scroll = std::get_if<zelk_ui::Scroll>(&event)) {
    if (!frame_.contains(pointer_)) return {};
    if (hit_rect(ComposeHit::Body).contains(pointer_)) {
      if (plain_text_mode_) {
        bool ignored = false;
        plain_body_.handle_event(event, modifiers, doc, ignored, scale);
      } else {
        scroll_body(pointer_, -scroll->vertical_logical(scale));
      }
      dirty_ = true;
    }
    return consumed();
  }
  return {frame_.contains(pointer_), ComposeRequest::None};
}

// While the link prompt is open it takes every key: Escape cancels it, Enter confirms it, and
// anything else edits it. Otherwise Escape closes the window and reports Closed. Tab is always
// consumed, on both press and release, but only a press moves focus, backwards when Shift is held.
// Any remaining key goes to the body or to the focused header input.
ComposeEventResult ComposeWindow::handle_key(const zelk_ui::KeyEvent& key, const Event& event,
                                             const zelk_ui::Modifiers& modifiers,
                                             zelk_document::Document& doc, double scale) {
  bool ignored = false;
  // Any key can change what is shown, so the window is marked for redraw before routing.
  dirty_ = true;
  if (link_prompt_) {
    if (key.pressed() && key.is(NamedKey::Escape)) {
      cancel_link_prompt();
    } else if (key.pressed() && key.is(NamedKey::Enter)) {
      confirm_link_prompt();
    } else {
      link_prompt_->handle_event(event, modifiers, doc, ignored, scale);
    }
    return consumed();
  }
  if (key.pressed() && key.is(NamedKey::Escape)) {
    close();
    return consumed(ComposeRequest::Closed);
  }
  if (key.is(NamedKey::Tab)) {
    if (key.pressed()) focus_next_field(modifiers.shift ? -1 : 1);
    return consumed();
  }
  if (focus_ == ComposeField::Body) {
    if (plain_text_mode_) {
      plain_body_.handle_event(event, modifiers, doc, ignored, scale);
    } else {
      editor_.handle_key(key, modifiers);
    }
  } else if (auto* input = focused_input()) {
    input->handle_event(event, modifiers, doc, ignored, scale);
  }
  return consumed();
}

// Forwards a hover move to the header inputs, including the hidden Cc and Bcc. The plain body gets
// it only in plain text mode, and the prompt only while it is open.
void ComposeWindow::handle_move(const Event& event, const zelk_ui::Modifiers& modifiers,
                                zelk_document::Document& doc, double scale) {
  bool ignored = false;
  for (auto* input : {&to_, &cc_, &bcc_, &subject_})
    input->handle_event(event, modifiers, doc, ignored, scale);
  if (plain_text_mode_) plain_body_.handle_event(event, modifiers, doc, ignored, scale);
  if (link_prompt_) link_prompt_->handle_event(event, modifiers, doc, ignored, scale);
}

// Right and bottom are tested before left, so corners resolve to BottomRight or BottomLeft. A
// point near the left edge but within 38 units of the top is not an edge. It falls through to the
// hit test instead. There is no top edge.
std::optional<ResizeEdge> ComposeWindow::edge_at(zelk_ui::Point p) const {
  const bool right = frame_.x1 - p.x <= kEdgeTolerance;
  const bool left = p.x - frame_.x0 <= kEdgeTolerance;
  const bool bottom = frame_.y1 - p.y <= kEdgeTolerance;
  if (right) return bottom ? ResizeEdge::BottomRight : ResizeEdge::Right;
  if (left) {
    if (bottom) return ResizeEdge::BottomLeft;
    if (p.y > frame_.y0 + 38) return ResizeEdge::Left;
    return std::nullopt;
  }
  if (bottom) return ResizeEdge::Bottom;
  return std::nullopt;
}

// Edges take priority, so a press near an edge resizes even when a hit region lies under it. The
// resize drag stores the edge, the frame and the pointer at the start.
ComposeEventResult ComposeWindow::handle_primary_press(const Event& event,
                                                       const zelk_ui::Modifiers& modifiers,
                                                       zelk_document::Document& doc, double scale) {
  dirty_ = true;
  if (const auto edge = edge_at(pointer_)) {
    drag_ = DragResizing{*edge, frame_, pointer_};
    return consumed();
  }
  // A press inside the frame that hits no region is still consumed.
  const auto hit = hit_at(pointer_);
  if (!hit) return consumed();
  bool ignored = false;
  // Focuses the field and then passes it the press, so the input can place its caret from the same
  // event.
  const auto press_field = [&](ComposeField field, zelk_ui::TextInput& input) {
    focus_field(field);
    input.handle_event(event, modifiers, doc, ignored, scale);
  };
  using wysiwyg::BlockKind;
  using wysiwyg::TextStyle;
  switch (*hit) {
    case ComposeHit::Header:
      // The header starts a move drag. It records the pointer's offset from the frame's top-left
      // corner.
      drag_ = DragMoving{{pointer_.x - frame_.x0, pointer_.y - frame_.y0}};
      break;
    // Send, Save and Attach change no window state; they only hand a request to the caller.
    // Discard and Close both close the window but report different requests.
    case ComposeHit::Send:
      return consumed(ComposeRequest::Send);
    case ComposeHit::SaveDraft:
      return consumed(ComposeRequest::Save);
    case ComposeHit::Attach:
      return consumed(ComposeRequest::Attach);
    case ComposeHit::Discard:
      close();
      return consumed(ComposeRequest::Discarded);
    case ComposeHit::Close:
      close();
      return consumed(ComposeRequest::Closed);
    case ComposeHit::CcBccToggle:
      toggle_cc_bcc();
      break;
    case ComposeHit::DockToggle:
      toggle_dock();
      // After docking is toggled, set_viewport runs so the frame is clamped and laid out again
      // against the current viewport.
      set_viewport(viewport_);
      break;
    case ComposeHit::FormatSwitch:
      toggle_format();
      break;
    case ComposeHit::ToField:
      press_field(ComposeField::To, to_);
      break;
    case ComposeHit::CcField:
      press_field(ComposeField::Cc, cc_);
      break;
    case ComposeHit::BccField:
      press_field(ComposeField::Bcc, bcc_);
      break;
    case ComposeHit::SubjectField:
      press_field(ComposeField::Subject, subject_);
      break;
    case ComposeHit::Body:
      if (plain_text_mode_) {
        press_field(ComposeField::Body, plain_body_);
      } else {
        // In rich mode the editor receives the logical pointer position directly.
        focus_field(ComposeField::Body);
        editor_.press(pointer_.x, pointer_.y);
      }
      break;
    case ComposeHit::Bold:
      editor_.toggle_style(TextStyle::Bold);
      break;
    case ComposeHit::Italic:
      editor_.toggle_style(TextStyle::Italic);
      break;
    case ComposeHit::Underline:
      editor_.toggle_style(TextStyle::Underline);
      break;
    case ComposeHit::Heading1:
      editor_.set_block_kind(BlockKind::heading(1));
      break;
    case ComposeHit::Heading2:
      editor_.set_block_kind(BlockKind::heading(2));
      break;
    case ComposeHit::BulletList:
      editor_.set_block_kind(BlockKind::bullet());
      break;
    case ComposeHit::NumberedList:
      editor_.set_block_kind(BlockKind::numbered());
      break;
    case ComposeHit::Quote:
      editor_.set_block_kind(BlockKind::quote());
      break;
    case ComposeHit::Link:
      open_link_prompt();
      break;
    // The prompt input is focused before it receives the press, so the click both focuses it and
    // positions its caret.
    case ComposeHit::PromptInput:
      if (link_prompt_) {
        link_prompt_->focus();
        link_prompt_->handle_event(event, modifiers, doc, ignored, scale);
      }
      break;
    case ComposeHit::PromptAdd:
      confirm_link_prompt();
      break;
    case ComposeHit::PromptCancel:
      cancel_link_prompt();
      break;
  }
  return consumed();
}

}  // namespace mail::compose
