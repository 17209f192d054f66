#pragma once
// A centred placeholder: icon, title, message and an optional action button. Used as a widget
// (the welcome screen) and as a painter inside other widgets.
#include <optional>
#include <string>
#include <utility>

#include "ui/widget.hpp"

namespace zelk_ui {

class EmptyState final : public Widget {
 public:
  explicit EmptyState(std::string title);
  EmptyState&& with_icon(int icon) && {
    icon_ = icon;
    return std::move(*this);
  }
  EmptyState&& with_message(std::string text) && {
    message_ = std::move(text);
    return std::move(*this);
  }
  EmptyState&& with_action_label(std::string text) && {
    action_label_ = std::move(text);
    return std::move(*this);
  }
  EmptyState&& with_action_id(std::string id) && {
    action_id_ = std::move(id);
    return std::move(*this);
  }

  // Paints icon, title and body centred in `r` (the painter form, without a button).
  static void paint(Scene& scene, const Affine& t, TextRenderer& text, const Theme& theme,
                    const Rect& r, std::optional<int> icon, std::string_view title,
                    std::string_view body);

  // Set when the action button is activated: a click on it, or its semantic action. The button
  // takes no keyboard focus (it declines a focus request), so keys never activate it and pass on
  // unhandled.
  bool activated() const { return activated_; }
  void clear_activated() { activated_ = false; }
  bool take_activated() { return std::exchange(activated_, false); }
  // The button's rectangle from the last paint, when the state has an action.
  std::optional<Rect> action_rect() const { return action_rect_; }

  std::string_view type_name() const override { return "zelk_ui::EmptyState"; }
  std::string_view widget_name() const override { return "EmptyState"; }
  NodeId build_layout(LayoutTree& tree, const Theme& theme) override;
  void apply_layout(const LayoutTree& tree, NodeId node, double origin_x, double origin_y) override;
  void draw(Scene& scene, const Affine& transform, TextRenderer& text, const Theme& theme,
            DrawContext& cx) override;
  void handle_event(const Event& event, const Modifiers& modifiers, zelk_document::Document& doc,
                    bool& handled, double scale) override;
  Rect bounds_rect() const override { return bounds_; }
  std::optional<CursorShape> hit_child(Point point) const override;
  std::optional<AccessNode> accessibility() const override;
  bool perform_semantic_action(const SemanticAction& action, zelk_document::Document& doc) override;
  bool is_dirty() const override { return dirty_; }
  void clear_dirty() override { dirty_ = false; }

 private:
  std::string title_;
  std::optional<int> icon_;
  std::string message_;
  std::string action_label_;
  std::string action_id_;
  Rect bounds_;
  std::optional<Rect> action_rect_;
  Point pointer_;
  bool pressed_ = false;
  bool activated_ = false;
  bool dirty_ = true;
};

}  // namespace zelk_ui
