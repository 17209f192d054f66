/*
 * Implements the test widget's callbacks so that each one leaves a trace in the lent ProbeLog:
 * counts of syncs, layouts and draws, and the text of every event and semantic action.
 * build_layout records the tree's scale, and draw appends it to draw_scales, so a test can see the
 * scale each painted frame was laid out at. apply_layout sets bounds_, and draw, toggle_rect,
 * tooltip and accessibility all derive their geometry from it. A primary press over the toggle, or
 * the "mail.bulk:toggle" action, flips bulk_ and marks the widget dirty, while "probe:save" writes
 * into the document.
 */
#include "probe_widget.hpp"

#include <fmt/format.h>

#include "document/document.hpp"
#include "ui/icons.hpp"
#include "ui/painters/avatar.hpp"
#include "ui/painters/button.hpp"
#include "ui/painters/shapes.hpp"
#include "ui/painters/switch.hpp"
#include "ui/painters/toast.hpp"
#include "ui/scene.hpp"
#include "ui/text_renderer.hpp"
#include "ui/theme.hpp"

namespace zelk_ui::testing {

// The document and context are ignored; only the call is counted.
void ProbeWidget::sync(zelk_document::Document&, const SyncContext&) {
  ++log_.syncs;
}

NodeId ProbeWidget::build_layout(LayoutTree& tree, const Theme&) {
  // Kept for draw, which logs the scale of the latest build rather than anything from its own
  // transform.
  layout_scale_ = tree.scale();
  // The single leaf asks for the whole of its parent in both directions.
  NodeId node = tree.new_leaf(NodeStyle{Dimension::percent(100), Dimension::percent(100)});
  tree.register_widget(node, this);
  return node;
}

void ProbeWidget::apply_layout(const LayoutTree& tree, NodeId node, double ox, double oy) {
  auto l = tree.layout(node);
  // With no layout for the node, bounds_ and the layout count stay as they were.
  if (!l) return;
  // Layout positions are relative, so the origin is added and the rect stored as corners: origin
  // (10,20) with x=5, y=0, width 100, height 50 gives {15,20,115,70}.
  bounds_ = {ox + l->x, oy + l->y, ox + l->x + l->width, oy + l->y + l->height};
  ++log_.layouts;
}

void ProbeWidget::draw(Scene& scene, const Affine& t, TextRenderer& text, const Theme& theme,
                       DrawContext& cx) {
  ++log_.draws;
  log_.draw_scales.push_back(layout_scale_);
  // A wakeup that has come due is dropped, so next_wakeup reports none afterwards; an unset or
  // future wakeup is kept.
  if (wakeup_ && cx.now >= *wakeup_) wakeup_.reset();
  const Rect b = bounds_;
  // The sidebar is a quarter of the width, capped at 260: 640 wide gives 160, 1200 wide gives 260.
  const double side = std::min(260.0, b.width() / 4);
  scene.fill_rect(t, Rect{b.x0, b.y0, b.x0 + side, b.y1}, theme.sidebar_background);
  scene.fill_rect(t, Rect{b.x0 + side, b.y0, b.x1, b.y1}, theme.list_background);
  const Rect toggle = toggle_rect();
  // The toggle is lifted more while the last known pointer position is over it.
  fill_round(scene, t, toggle, 8,
             Colors::lift(theme.control_fill, toggle.contains(pointer_) ? 0.72 : 0.35));
  scene.draw_icon(t, bulk_ ? icon::Check : icon::Select, toggle.inset(8),
                  bulk_ ? theme.accent : theme.text_secondary);
  text.draw_text_weighted(scene, t, "Inbox", Point{b.x0 + side + 20, b.y0 + 16}, 18, 3,
                          theme.text_primary);
  // The button is 104 wide and ends 16 in from the right edge, so it follows the widget's width.
  Button::paint(scene, t, text, theme, Rect{b.x1 - 120, b.y0 + 12, b.x1 - 16, b.y0 + 44}, "Refresh",
                ButtonFace::tonal(), 9, 14, false);
  const int folders[] = {icon::Inbox,   icon::Star,  icon::Send,   icon::Compose,
                         icon::Archive, icon::Trash, icon::Warning};
  // Seven folder rows, 36 apart, start 70 below the top; only the first is painted as selected.
  for (int i = 0; i < 7; ++i) {
    const double y = b.y0 + 70 + 36 * i;
    if (i == 0)
      fill_pill(scene, t, Rect{b.x0 + 14, y, b.x0 + side - 10, y + 36}, 8, theme.selected_fill);
    scene.draw_icon(t, folders[i], Rect{b.x0 + 26, y + 9, b.x0 + 44, y + 27},
                    i == 0 ? theme.accent : theme.icon_secondary);
    text.draw_text(scene, t, fmt::format("Folder {} — ünïcode", i), Point{b.x0 + 54, y + 9}, 13,
                   theme.text_secondary);
  }
  // Rows are 79 tall and start 56 below the top, and the loop stops at the first row whose top
  // lies below the bounds. At height 200, rows 0 (y=56) and 1 (y=135) are drawn and row 2 (y=214)
  // stops it, so a row may overhang the bottom.
  for (int r = 0; r < rows_; ++r) {
    const double y = b.y0 + 56 + 79.0 * r;
    if (y > b.y1) break;
    const Rect row{b.x0 + side, y, b.x1, y + 79};
    if (row.contains(pointer_)) scene.fill_rect(t, row, Colors::lift(theme.control_fill, 0.35));
    Avatar::draw_at(scene, t, Rect{row.x0 + 25, y + 13, row.x0 + 59, y + 47}, "AB",
                    theme.avatar_tone_1, theme, text);
    text.draw_text_weighted(scene, t, fmt::format("Sender number {}", r),
                            Point{row.x0 + 71, y + 12}, 13.5f, 3, theme.text_primary);
    // The subject is elided to the row width less 140, with right-to-left and CJK text in it.
    const std::string subject = text.elide_to_width_weighted(
        "A fairly long subject line that has to be cut to the width of the row — with שלום and "
        "日本語 mixed in",
        12.5f, static_cast<float>(row.width() - 140), 2);
    text.draw_text_weighted(scene, t, subject, Point{row.x0 + 71, y + 33}, 12.5f, 2,
                            theme.text_primary);
    text.draw_text(scene, t, "Preview text of the message body, one line only.",
                   Point{row.x0 + 71, y + 52}, 11.5f, theme.text_tertiary);
    // Rows 0, 3, 6 and so on get the filled star in the highlight colour.
    scene.draw_icon(t, r % 3 == 0 ? icon::StarFilled : icon::Star,
                    Rect{row.x1 - 38, y + 52, row.x1 - 22, y + 68},
                    r % 3 == 0 ? theme.highlight : theme.icon_muted);
    // The separator sits half a unit above the row's bottom edge.
    paint_separator(scene, t, row.x0, row.x1, y + 78.5, 12, theme.border);
  }
  Switch::paint(scene, t, theme, Rect{b.x0 + 20, b.y1 - 40, b.x0 + 60, b.y1 - 18}, bulk_, false);
  // Painted last, so the toast lies over the rows and the switch.
  Toast::paint_transient(scene, t, text, theme, b, "Syncing Inbox…", ToastKind::Progress, 1.0f);
}

void ProbeWidget::handle_event(const Event& event, const Modifiers& modifiers,
                               zelk_document::Document&, bool& handled, double scale) {
  // Every event is logged, whether or not this widget acts on it.
  std::string line = describe(event);
  if (const auto* move = std::get_if<PointerMove>(&event)) {
    // The position is converted to logical units with the given scale, so hit tests compare it
    // with bounds_ in the same units; dirty_ is set so the hover can repaint.
    pointer_ = move->logical(scale);
    line += fmt::format(" @{},{}", pointer_.x, pointer_.y);
    dirty_ = true;
  }
  // The press is hit-tested at the last move's position, not at any position carried by the button
  // event.
  if (const auto* button = std::get_if<PointerButton>(&event); button && button->primary_press()) {
    if (toggle_rect().contains(pointer_)) {
      bulk_ = !bulk_;
      dirty_ = true;
      // handled is set only on a toggle hit; otherwise the caller's value is left untouched.
      handled = true;
    }
  }
  log_.events.push_back(std::move(line));
  // One modifiers entry per event, at the same index as its line in events.
  log_.modifiers.push_back(modifiers);
}

std::optional<std::string> ProbeWidget::tooltip() const {
  // A tooltip exists only while the last pointer position is inside the toggle.
  if (toggle_rect().contains(pointer_)) return std::string("Select messages for bulk actions (X)");
  return std::nullopt;
}

// The tree is an application root with three children; only the toggle carries bounds, and its
// label and checked state follow bulk_.
std::optional<AccessNode> ProbeWidget::accessibility() const {
  AccessStates focusable;
  focusable.focusable = true;
  // Copied so the toggle is focusable as well as carrying the checked state.
  AccessStates toggled = focusable;
  toggled.checked = tristate(bulk_);
  return AccessNode(AccessRole::Application, "Probe")
      .with_bounds(bounds_)
      .with_children({
          AccessNode(AccessRole::Button,
                     bulk_ ? "Done selecting messages" : "Select messages for bulk actions")
              .with_semantic_id("mail.bulk:toggle")
              .with_bounds(toggle_rect())
              .with_states(toggled),
          AccessNode(AccessRole::Button, "Save")
              .with_semantic_id("probe:save")
              .with_states(focusable),
          AccessNode(AccessRole::Status, "Syncing Inbox…"),
      });
}

bool ProbeWidget::perform_semantic_action(const SemanticAction& action,
                                          zelk_document::Document& doc) {
  // Every action is logged before dispatch, including unknown ones, which return false.
  log_.actions.push_back(action);
  if (action.address == "mail.bulk:toggle") {
    bulk_ = !bulk_;
    dirty_ = true;
    return true;
  }
  if (action.address == "probe:save") {
    std::string value = "saved";
    // A SetValue action's text replaces the default; any other kind writes "saved".
    if (const auto* set = std::get_if<SetValue>(&action.kind)) value = set->text;
    // Writes the "probe" key at the document root and reports success when put returns a value.
    return doc.put(zelk_document::ROOT, std::string("probe"), value).has_value();
  }
  return false;
}

}  // namespace zelk_ui::testing
