/*
 * Builds a pane of one kind over the shared mail state and steps it through the widget cycle. sync
 * hands a pending search-focus request to the field; build_layout records the interface scale;
 * apply_layout sets the bounds and relays the controls; draw runs the layout and painting for the
 * pane's kind. Hit tests read the hit list that layout built, and dirtiness joins the pane's own
 * flag, the state's changed flag and the search field's flag.
 */
#include "pane/pane.hpp"

#include <algorithm>
#include <utility>

#include "base/fatal.hpp"
#include "ui/widgets/text_input.hpp"
#include "ui/widgets/web_view.hpp"

namespace mail::pane {

// Only the list pane gets a search input; the other panes keep search_ null, and every method that
// uses it checks for that first.
Pane::Pane(PaneKind kind, SharedMailState state) : kind_(kind), state_(std::move(state)) {
  if (kind_ == PaneKind::MailList) {
    search_ = std::make_unique<zelk_ui::TextInput>(
        zelk_ui::TextInput::local().with_placeholder("Search"));
  }
}

Pane::~Pane() = default;

std::string_view Pane::widget_name() const {
  switch (kind_) {
    case PaneKind::MailSidebar:
      return "MailSidebar";
    case PaneKind::MailList:
      return "MailList";
    case PaneKind::MailReader:
      return "MailReader";
  }
  // Reached only for a value outside the three kinds; widget_id falls back the same way.
  return "MailReader";
}

std::optional<std::string> Pane::widget_id() const {
  switch (kind_) {
    case PaneKind::MailSidebar:
      return "mail_sidebar";
    case PaneKind::MailList:
      return "mail_list";
    case PaneKind::MailReader:
      return "mail_reader";
  }
  return "mail_reader";
}

void Pane::sync(zelk_document::Document& doc, const zelk_ui::SyncContext& cx) {
  if (!search_) return;
  // The focus request is one-shot; taking it here keeps painting free of state changes.
  take_search_focus_request();
  search_->sync(doc, cx);
}

void Pane::take_search_focus_request() {
  if (!search_) return;
  // std::exchange reads and clears the request in one write, so each request focuses the field
  // once.
  const bool focus_requested =
      state_.write([](MailState& s) { return std::exchange(s.search_focus_requested, false); });
  if (focus_requested) set_search_focus(true);
}

zelk_ui::NodeId Pane::build_layout(zelk_ui::LayoutTree& tree, const zelk_ui::Theme& theme) {
  // The interface scale, never the device's: the surface already turns logical pixels into
  // physical ones, so taking the window's scale here would scale every position twice.
  scale_ = theme.text_scale;
  const zelk_ui::NodeId node = tree.new_leaf();
  tree.register_widget(node, this);
  return node;
}

void Pane::apply_layout(const zelk_ui::LayoutTree& tree, zelk_ui::NodeId node, double origin_x,
                        double origin_y) {
  const auto l = tree.layout(node);
  if (!l) base::fatal("pane layout: " + l.error());
  const zelk_ui::Rect bounds{origin_x + l->x, origin_y + l->y, origin_x + l->x + l->width,
                             origin_y + l->y + l->height};
  // A press measured against rows that moved or went away would swipe what is under it now.
  if (bounds != bounds_) end_row_press();
  bounds_ = bounds;
  layout_controls();
}

std::optional<PaneTarget> Pane::hit_test(zelk_ui::Point point) const {
  // Walks the hits from the end, so where rects overlap, a control added after the one it lies in
  // wins.
  for (auto it = hits_.rbegin(); it != hits_.rend(); ++it) {
    if (it->rect.contains(point)) return it->target;
  }
  return std::nullopt;
}

std::optional<base::Uuid> Pane::message_at(zelk_ui::Point point) const {
  // Only OpenMessage hits count, so a point over another control inside a row still yields that
  // row's message.
  for (auto it = hits_.rbegin(); it != hits_.rend(); ++it) {
    if (const auto* open = std::get_if<target::OpenMessage>(&it->target);
        open != nullptr && it->rect.contains(point)) {
      return open->id;
    }
  }
  return std::nullopt;
}

void Pane::set_search_focus(bool focused) {
  if (search_) search_->set_focus(focused);
  // Marking the state changed makes is_dirty report a redraw for the new focus.
  state_.write([&](MailState& s) {
    s.search_focused = focused;
    s.changed = true;
  });
}

void Pane::draw(zelk_ui::Scene& scene, const zelk_ui::Affine& transform,
                zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                zelk_ui::DrawContext& cx) {
  memo_.follow(text);
  switch (kind_) {
    case PaneKind::MailSidebar:
      // The sidebar and the reader relay their controls here; the list does it inside paint_list,
      // after measuring its metrics.
      layout_controls();
      paint_sidebar(scene, transform, text, theme);
      break;
    case PaneKind::MailList:
      paint_list(scene, transform, text, theme, cx);
      break;
    case PaneKind::MailReader:
      layout_controls();
      // Laying out and painting the reader share one state read, and painting uses the
      // reader_layout_ just built.
      state_.read([&](const MailState& s) {
        lay_out_reader(text, theme, s);
        paint_reader(scene, transform, text, theme, s, reader_layout_);
      });
      break;
  }
}

bool Pane::needs_animation_frame() const {
  return html_view_ != nullptr && html_view_->needs_animation_frame();
}

bool Pane::is_dirty() const {
  return dirty_ || state_.read([](const MailState& s) { return s.changed; }) ||
         (search_ && search_->is_dirty());
}

// The state's changed flag is left alone, so is_dirty stays true while that flag is set.
void Pane::clear_dirty() {
  dirty_ = false;
  if (search_) search_->clear_dirty();
  if (html_view_) html_view_->clear_dirty();
}

std::unique_ptr<zelk_ui::Widget> make_pane(PaneKind kind, SharedMailState state) {
  return std::make_unique<Pane>(kind, std::move(state));
}

}  // namespace mail::pane
