#pragma once
// A web view over a (possibly shared) engine: the widget side of the engine's viewport, painting
// and input. Pointer moves and scrolls over the viewport reach the page; the page never sees the
// keyboard, which stays with the window's own shortcuts.
#include <memory>
#include <optional>
#include <string>

#include "ui/widget.hpp"
#include "ui/widgets/web_view_engine.hpp"

namespace zelk_ui {

class WebView final : public Widget {
 public:
  explicit WebView(std::shared_ptr<WebViewEngine> engine);
  WebView&& with_test_id(std::string id) && {
    test_id_ = std::move(id);
    return std::move(*this);
  }

  WebViewEngine& engine() { return *engine_; }
  const std::shared_ptr<WebViewEngine>& shared_engine() const { return engine_; }
  void send(web::Command command);
  // The rectangle the page shows in, in logical pixels, and the scale it renders at.
  void set_viewport(const Rect& viewport, double scale);
  const Rect& viewport() const { return viewport_; }

  std::string_view type_name() const override { return "zelk_ui::WebView"; }
  std::string_view widget_name() const override { return "WebView"; }
  std::optional<std::string> widget_id() const override;
  NodeId build_layout(LayoutTree& tree, const Theme& theme) override;
  void apply_layout(const LayoutTree& tree, NodeId node, double origin_x, double origin_y) override;
  void draw(Scene& scene, const Affine& transform, TextRenderer& text, const Theme& theme,
            DrawContext& cx) override;
  void handle_event(const Event& event, const Modifiers& modifiers, zelk_document::Document& doc,
                    bool& handled, double scale) override;
  Rect bounds_rect() const override { return viewport_; }
  std::optional<AccessNode> accessibility() const override;
  bool needs_animation_frame() const override { return engine_->needs_animation_frame(); }
  bool is_dirty() const override { return dirty_; }
  void clear_dirty() override { dirty_ = false; }

 private:
  std::shared_ptr<WebViewEngine> engine_;
  std::string test_id_;
  Rect viewport_;
  double scale_ = 1.0;
  Point pointer_;
  bool dirty_ = true;
};

}  // namespace zelk_ui
