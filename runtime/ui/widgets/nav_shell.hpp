#pragma once
// The navigation shell of a list-and-reader window: a list pane and a detail (reader) pane with an
// optional sidebar. At or above the compact threshold the panes sit side by side (sidebar, list at
// their set widths, the detail pane taking the rest); below it one pane shows at a time and the
// sidebar becomes an overlay drawer opened by a toggle. Changes of the shown pane and of the
// drawer slide; `snap` ends a slide at once. The shell owns its panes and forwards the widget
// contract to them; it lays each pane out in a layout tree of its own, so the panes' own nodes
// never depend on the caller's tree.
#include <memory>
#include <optional>

#include "ui/theme.hpp"
#include "ui/widget.hpp"

namespace zelk_ui {

class NavShell final : public Widget {
 public:
  NavShell(std::unique_ptr<Widget> list, std::unique_ptr<Widget> detail);
  NavShell&& with_sidebar(std::unique_ptr<Widget> sidebar) &&;

  // Settings. Narrow means narrower than the compact threshold.
  void set_compact_threshold(double width);
  void set_sidebar_width(double width);
  void set_list_width(double width);
  // Whether a wide shell shows its sidebar while nobody chose otherwise (true at first).
  void set_sidebar_default_visible(bool visible);
  double compact_threshold() const { return compact_threshold_; }
  double sidebar_width() const { return sidebar_width_; }
  double list_width() const { return list_width_; }
  bool sidebar_default_visible() const { return sidebar_default_visible_; }

  // Panes.
  bool has_sidebar() const { return sidebar_ != nullptr; }
  bool has_detail() const { return detail_ != nullptr; }
  Widget& list() { return *list_; }
  Widget& detail() { return *detail_; }
  Widget* sidebar() { return sidebar_.get(); }

  // Navigation. Each marks the shell for layout.
  void show_detail();
  void show_list();
  bool shows_detail() const { return detail_shown_; }
  // Opening or closing the drawer (on a wide shell: showing or hiding the sidebar column) is the
  // explicit sidebar choice; without a sidebar nothing happens. A choice that matches what the
  // current layout shows anyway is kept as no choice, so a drawer closed on a narrow window does
  // not hide the column of a wide one, and a column shown on a wide window does not open the
  // drawer of a narrow one.
  void open_drawer();
  void close_drawer();
  void toggle_drawer();
  // The drawer of a narrow shell is open (the same as the sidebar being visible there).
  bool drawer_open() const { return compact_ && sidebar_visible(); }
  std::optional<bool> sidebar_choice() const { return sidebar_choice_; }
  void mark_for_layout() { needs_layout_ = true; }
  bool needs_layout() const { return needs_layout_; }

  // Ends every slide in progress.
  void snap();
  // Puts the drawer's slide at its open or closed end at once.
  void snap_sidebar(bool open);

  // Layout state of the last apply_layout.
  Rect bounds() const { return bounds_; }
  bool is_compact() const { return compact_; }
  // Whether the sidebar shows now: in the drawer on a narrow shell, or as a column on a wide one.
  bool sidebar_visible() const;
  // The toggle shows on a narrow shell with a sidebar, or on a wide one whose sidebar is hidden.
  bool shows_toggle() const;
  Rect toggle_rect() const;
  // A narrow shell showing its detail pane offers a way back to the list beside the toggle.
  bool shows_back() const { return compact_ && detail_shown_ && detail_ != nullptr; }
  Rect back_rect() const;
  static constexpr std::string_view kBackAddress = "zelk.nav-shell:back";
  // Rectangles the panes were laid out in (empty when not shown).
  Rect sidebar_rect() const { return sidebar_rect_; }
  Rect list_rect() const { return list_rect_; }
  Rect detail_rect() const { return detail_rect_; }
  // Slide positions, 0 to 1: the drawer's opening and the detail pane's arrival.
  double drawer_position() const { return drawer_pos_; }
  double detail_position() const { return detail_pos_; }

  std::string_view type_name() const override { return "zelk_ui::NavShell"; }
  std::string_view widget_name() const override { return "NavShell"; }
  void sync(zelk_document::Document& doc, const SyncContext& cx) override;
  NodeId build_layout(LayoutTree& tree, const Theme& theme) override;
  void apply_layout(const LayoutTree& tree, NodeId node, double origin_x, double origin_y) override;
  void draw(Scene& scene, const Affine& transform, TextRenderer& text, const Theme& theme,
            DrawContext& cx) override;
  void draw_with_presence(Scene& scene, const Affine& transform, TextRenderer& text,
                          const Theme& theme, DrawContext& cx,
                          const PermissionContext& presence) override;
  void handle_event(const Event& event, const Modifiers& modifiers, zelk_document::Document& doc,
                    bool& handled, double scale) override;
  std::vector<const Widget*> children() const override;
  std::vector<Widget*> children_mut() override;
  Rect bounds_rect() const override { return bounds_; }
  std::optional<CursorShape> hit_child(Point point) const override;
  std::optional<std::string> tooltip() const override;
  std::optional<AccessNode> accessibility() const override;
  bool perform_semantic_action(const SemanticAction& action, zelk_document::Document& doc) override;
  bool needs_animation_frame() const override;
  bool is_dirty() const override;
  void clear_dirty() override;

 private:
  std::vector<Widget*> visible_panes() const;
  void lay_out_pane(Widget& pane, const Rect& r, double scale);
  void advance_slides(Instant now);
  void choose_sidebar(bool shown);
  bool sidebar_default_for_layout() const;
  Rect drawer_rect() const;

  std::unique_ptr<Widget> list_;
  std::unique_ptr<Widget> detail_;
  std::unique_ptr<Widget> sidebar_;

  double compact_threshold_ = 720;
  double sidebar_width_ = 240;
  double list_width_ = 320;
  bool sidebar_default_visible_ = true;

  bool detail_shown_ = false;
  std::optional<bool> sidebar_choice_;
  bool needs_layout_ = true;
  bool dirty_ = true;

  Theme theme_;
  Rect bounds_;
  bool compact_ = false;
  bool laid_out_ = false;  // before the first layout a choice is kept as given
  Rect sidebar_rect_;
  Rect list_rect_;
  Rect detail_rect_;
  Point pointer_;
  bool toggle_pressed_ = false;
  bool back_pressed_ = false;
  bool scrim_pressed_ = false;

  double drawer_pos_ = 0;
  double detail_pos_ = 0;
  std::optional<Instant> last_slide_frame_;
};

}  // namespace zelk_ui
