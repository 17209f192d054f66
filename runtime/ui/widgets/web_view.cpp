/*
 * Connects the widget tree to a web view engine. Layout gives the view a leaf node. That node's
 * rectangle, offset by the parent's origin, becomes the engine's viewport, and drawing hands the
 * engine a layer bounded by that viewport. Input reaches the engine only when the pointer was last
 * seen inside the viewport, and keys are never forwarded. Commands go straight to the engine and
 * mark the widget dirty so it repaints.
 */
#include "ui/widgets/web_view.hpp"

#include "base/fatal.hpp"
#include "ui/scene.hpp"

namespace zelk_ui {

WebView::WebView(std::shared_ptr<WebViewEngine> engine) : engine_(std::move(engine)) {
  // Every other method dereferences engine_ without a check, so a null engine stops the process
  // here.
  if (!engine_) base::fatal("WebView without an engine");
}

std::optional<std::string> WebView::widget_id() const {
  if (test_id_.empty()) return std::nullopt;
  return test_id_;
}

void WebView::send(web::Command command) {
  engine_->send(std::move(command));
  dirty_ = true;
}

void WebView::set_viewport(const Rect& viewport, double scale) {
  // Unchanged geometry returns early, so a layout pass that yields the same rectangle neither
  // calls the engine nor forces a repaint.
  if (viewport == viewport_ && scale == scale_) return;
  viewport_ = viewport;
  scale_ = scale;
  engine_->set_viewport(viewport, scale);
  dirty_ = true;
}

NodeId WebView::build_layout(LayoutTree& tree, const Theme&) {
  const NodeId node = tree.new_leaf();
  tree.register_widget(node, this);
  return node;
}

void WebView::apply_layout(const LayoutTree& tree, NodeId node, double origin_x, double origin_y) {
  // With no layout for the node, the previous viewport stays as it was.
  if (auto l = tree.layout(node)) {
    set_viewport(
        {origin_x + l->x, origin_y + l->y, origin_x + l->x + l->width, origin_y + l->y + l->height},
        tree.scale());
  }
}

void WebView::draw(Scene& scene, const Affine& transform, TextRenderer&, const Theme& theme,
                   DrawContext&) {
  if (viewport_.is_empty()) return;
  SceneLayer clip(scene, transform, viewport_);
  engine_->draw(scene, transform, theme);
}

void WebView::handle_event(const Event& event, const Modifiers& modifiers, zelk_document::Document&,
                           bool& handled, double scale) {
  // Moves always update the last pointer position, even outside the viewport, because later clicks
  // and scrolls are routed by it; a move never sets handled.
  if (const auto* move = std::get_if<PointerMove>(&event)) {
    pointer_ = move->logical(scale);
    if (viewport_.contains(pointer_)) engine_->handle_event(event, modifiers, scale);
    return;
  }
  if (handled || std::holds_alternative<KeyEvent>(event)) return;
  if (!viewport_.contains(pointer_)) return;
  if (engine_->handle_event(event, modifiers, scale)) handled = true;
}

std::optional<AccessNode> WebView::accessibility() const {
  AccessNode node(AccessRole::Document, "");
  node.set_bounds(viewport_);
  if (!test_id_.empty()) node.set_semantic_id(test_id_);
  return node;
}

}  // namespace zelk_ui
