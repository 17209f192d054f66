// The window's layout: the application's own node (holding the welcome screen), the shell laid
// out in a tree of its own, and the layout flags the panes read from the state.
#include <algorithm>

#include "app/context_menu/context_menu_geometry.hpp"
#include "app/mail_app.hpp"
#include "base/log.hpp"

namespace mail::app {

// Only the welcome screen is ever a child, and only while it shows; the shell is laid out in a
// tree of its own by lay_out_shell.
std::vector<const zelk_ui::Widget*> MailApp::children() const {
  if (shows_welcome()) return {&welcome_};
  return {};
}

std::vector<zelk_ui::Widget*> MailApp::children_mut() {
  if (shows_welcome()) return {&welcome_};
  return {};
}

void MailApp::refresh_theme_styles(const zelk_ui::Theme& theme) {
  // An unchanged theme returns early, so passing the same theme every frame asks for no relayout.
  if (theme == theme_) return;
  theme_ = theme;
  needs_relayout_ = true;
}

zelk_ui::NodeId MailApp::build_layout(zelk_ui::LayoutTree& tree, const zelk_ui::Theme& theme) {
  refresh_theme_styles(theme);
  layout_theme_ = theme;
  const zelk_ui::NodeId welcome = welcome_.build_layout(tree, theme);
  root_node_ = welcome;
  // The root fills its parent with the welcome node as its only child; if it cannot be made, the
  // welcome node is answered and nothing is registered for this widget.
  auto root = tree.new_with_children(
      zelk_ui::NodeStyle{zelk_ui::Dimension::percent(100), zelk_ui::Dimension::percent(100)},
      {welcome});
  if (!root) {
    base::log::error("mail::app", "mail: failed to create root layout node",
                     {{"error", root.error()}});
    return welcome;
  }
  tree.register_widget(*root, this);
  return *root;
}

void MailApp::lay_out_shell(double scale) {
  // Negative bounds are clamped to zero; if the root cannot be made or computed, the earlier shell
  // layout and toggle rectangle stay as they were.
  const double w = std::max(bounds_.width(), 0.0);
  const double h = std::max(bounds_.height(), 0.0);
  zelk_ui::LayoutTree tree(scale);
  const zelk_ui::NodeId shell_node = shell_.build_layout(tree, theme_);
  auto root = tree.new_with_children(
      zelk_ui::NodeStyle{zelk_ui::Dimension::points(w), zelk_ui::Dimension::points(h)},
      {shell_node});
  if (!root) return;
  if (!tree.compute(*root, zelk_ui::Size{w, h})) return;
  shell_.apply_layout(tree, shell_node, bounds_.x0, bounds_.y0);
  if (snap_shell_) {
    // On the first layout the shell snaps, the flags are published from its snapped state, and it
    // is applied once more over the same computed tree.
    shell_.snap();
    snap_shell_ = false;
    publish_layout_flags();
    shell_.apply_layout(tree, shell_node, bounds_.x0, bounds_.y0);
  }
  const zelk_ui::Rect toggle = shell_.toggle_rect();
  // A toggle rectangle empty in either direction is published as none.
  const bool shows = shell_.shows_toggle() && toggle.x0 < toggle.x1 && toggle.y0 < toggle.y1;
  state_.write([&](MailState& s) { s.toggle_rect = shows ? std::optional(toggle) : std::nullopt; });
}

void MailApp::publish_layout_flags() {
  const double w = bounds_.width();
  const bool narrow = shell_.compact_threshold() > w;
  const bool detail = shell_.has_detail() && shell_.shows_detail();
  bool sidebar = false;
  if (shell_.has_sidebar()) {
    if (auto choice = shell_.sidebar_choice()) {
      sidebar = *choice;
    } else {
      // A sidebar choice wins; without one the default shows only at widths at or above the
      // compact threshold, e.g. threshold 600 and width 599 give a narrow layout without sidebar.
      sidebar = shell_.sidebar_default_visible() && w >= shell_.compact_threshold();
    }
  }
  state_.write([&](MailState& s) {
    s.narrow_layout = narrow;
    s.detail_shown = detail;
    s.sidebar_shown = sidebar;
  });
}

zelk_ui::Rect MailApp::centered_dialog_rect() const {
  // The same rectangle the purge dialog paints, hit tests and describes.
  return app::centered_dialog_rect(bounds_);
}

}  // namespace mail::app
