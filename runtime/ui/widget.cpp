/*
 * Default behaviour of Widget: each operation is forwarded to the widgets listed by children() or
 * children_mut(), in list order, with null entries skipped. Queries that want one answer (events,
 * cursor, tooltip, focus rect, actions) stop at the first child that gives one. Flags such as
 * dirty or animation are ORed together, and wake-ups take the earliest. Operations for the
 * application answer a constant meaning nothing is handled. The two free functions walk the whole
 * tree recursively, for assistive technology and for semantic actions.
 */
#include "ui/widget.hpp"

#include <algorithm>

namespace zelk_ui {

void Widget::for_each_child(const std::function<void(Widget&)>& f) {
  // Null entries are skipped, so every fan-out, and the positional pairing in apply_layout, sees
  // only the non-null children.
  for (Widget* child : children_mut()) {
    if (child) f(*child);
  }
}

void Widget::for_each_child(const std::function<void(const Widget&)>& f) const {
  for (const Widget* child : children()) {
    if (child) f(*child);
  }
}

void Widget::sync(zelk_document::Document& doc, const SyncContext& cx) {
  for_each_child([&](Widget& c) { c.sync(doc, cx); });
}

void Widget::before_exit(zelk_document::Document& doc) {
  for_each_child([&](Widget& c) { c.before_exit(doc); });
}

NodeId Widget::build_layout(LayoutTree& tree, const Theme& theme) {
  std::vector<NodeId> kids;
  // Children are built first, so their node ids exist before this node's leaf. They are attached
  // in the same order, which apply_layout relies on.
  for_each_child([&](Widget& c) { kids.push_back(c.build_layout(tree, theme)); });
  NodeId node = tree.new_leaf();
  for (NodeId k : kids) (void)tree.add_child(node, k);
  tree.register_widget(node, this);
  return node;
}

// Child origins add up this node's x and y, so each child receives an absolute origin. Without a
// layout or a child list for the node, the children stay unpositioned. The i-th non-null child
// gets the i-th layout child, and extras on either side are ignored.
void Widget::apply_layout(const LayoutTree& tree, NodeId node, double origin_x, double origin_y) {
  auto own = tree.layout(node);
  if (!own) return;
  auto kids = tree.children(node);
  if (!kids) return;
  std::size_t i = 0;
  for_each_child([&](Widget& c) {
    if (i < kids->size()) c.apply_layout(tree, (*kids)[i], origin_x + own->x, origin_y + own->y);
    ++i;
  });
}

void Widget::draw(Scene& scene, const Affine& transform, TextRenderer& text, const Theme& theme,
                  DrawContext& cx) {
  for_each_child([&](Widget& c) { c.draw(scene, transform, text, theme, cx); });
}

void Widget::draw_with_presence(Scene& scene, const Affine& transform, TextRenderer& text,
                                const Theme& theme, DrawContext& cx, const PermissionContext&) {
  // The permission context is ignored here; drawing is the plain draw.
  draw(scene, transform, text, theme, cx);
}

void Widget::handle_event(const Event& event, const Modifiers& modifiers,
                          zelk_document::Document& doc, bool& handled, double scale) {
  for_each_child([&](Widget& c) {
    // The shared handled flag stops delivery: once one child sets it, the later children are not
    // called.
    if (!handled) c.handle_event(event, modifiers, doc, handled, scale);
  });
}

std::optional<CursorShape> Widget::hit_child(Point point) const {
  std::optional<CursorShape> shape;
  for_each_child([&](const Widget& c) {
    // Only children whose bounds contain the point are asked. A child that answers none lets the
    // next containing child try.
    if (!shape && c.bounds_rect().contains(point)) shape = c.hit_child(point);
  });
  return shape;
}

std::optional<std::string> Widget::tooltip() const {
  std::optional<std::string> text;
  for_each_child([&](const Widget& c) {
    if (!text) text = c.tooltip();
  });
  return text;
}

std::optional<AccessNode> Widget::accessibility() const {
  std::vector<AccessNode> nodes;
  for_each_child([&](const Widget& c) {
    if (auto n = c.accessibility()) nodes.push_back(std::move(*n));
  });
  if (nodes.empty()) return std::nullopt;
  // A single child node is passed up unwrapped; two or more are wrapped in a Group named by
  // widget_name.
  if (nodes.size() == 1) return std::move(nodes.front());
  return AccessNode(AccessRole::Group, std::string(widget_name())).with_children(std::move(nodes));
}

bool Widget::perform_action(std::string_view address, zelk_document::Document& doc) {
  bool done = false;
  for_each_child([&](Widget& c) {
    if (!done) done = c.perform_action(address, doc);
  });
  return done;
}

bool Widget::perform_semantic_action(const SemanticAction& action, zelk_document::Document& doc) {
  bool done = false;
  for_each_child([&](Widget& c) {
    if (!done) done = c.perform_semantic_action(action, doc);
  });
  return done;
}

bool Widget::needs_idle_sync() const {
  bool any = false;
  // The || short-circuits, so after one child reports true the rest are not queried.
  for_each_child([&](const Widget& c) { any = any || c.needs_idle_sync(); });
  return any;
}

bool Widget::needs_animation_frame() const {
  bool any = false;
  for_each_child([&](const Widget& c) { any = any || c.needs_animation_frame(); });
  return any;
}

std::optional<Instant> Widget::next_wakeup() const {
  std::optional<Instant> soonest;
  for_each_child([&](const Widget& c) {
    // Keeps the earliest: children waking at 5 ms, never and 2 ms give 2 ms. With no child
    // answering, the result is none.
    if (auto w = c.next_wakeup(); w && (!soonest || *w < *soonest)) soonest = w;
  });
  return soonest;
}

std::optional<Rect> Widget::focus_rect() const {
  std::optional<Rect> rect;
  for_each_child([&](const Widget& c) {
    if (!rect) rect = c.focus_rect();
  });
  return rect;
}

bool Widget::is_dirty() const {
  bool any = false;
  for_each_child([&](const Widget& c) { any = any || c.is_dirty(); });
  return any;
}

void Widget::clear_dirty() {
  for_each_child([](Widget& c) { c.clear_dirty(); });
}

AdmitResult Widget::admit_operation(AccessLevel, std::string_view, std::string_view,
                                    zelk_document::Document&) {
  return false;
}

StartResult Widget::start_operation(std::uint64_t, AccessLevel, std::string_view, std::string_view,
                                    zelk_document::Document&) {
  return OperationNotHandled{};
}

StartResult Widget::resolve_operation_message(std::uint64_t, AccessLevel, std::string_view,
                                              std::string_view, zelk_document::Document&) {
  return OperationNotHandled{};
}

std::optional<OperationCompletion> Widget::take_portal_completion(std::uint64_t, bool) {
  return std::nullopt;
}

std::vector<zelk_actions::Resource> Widget::resources(zelk_document::Document&) {
  return {};
}

ResourcePage Widget::state_snapshot(zelk_document::Document&, std::size_t, std::size_t) {
  return {};
}

std::optional<zelk_actions::Resource> Widget::resource_by_id(zelk_document::Document&,
                                                             std::string_view) {
  return std::nullopt;
}

std::vector<std::shared_ptr<search::provider::SearchProvider>> Widget::create_search_provider() {
  return {};
}

std::optional<zelk_document::Heads> Widget::take_pending_item() {
  return std::nullopt;
}

std::optional<AccessNode> accessibility_tree(const Widget& root) {
  std::optional<AccessNode> node = root.accessibility();
  // A widget that does not expose its children already holds their nodes in its own, so recursing
  // would list them twice.
  if (!root.exposes_child_widgets()) return node;
  std::vector<AccessNode> kids;
  root.for_each_child([&](const Widget& c) {
    if (auto n = accessibility_tree(c)) kids.push_back(std::move(*n));
  });
  // With no node of its own, the children's trees collapse as in accessibility: none, the single
  // tree, or a Group.
  if (!node) {
    if (kids.empty()) return std::nullopt;
    if (kids.size() == 1) return std::move(kids.front());
    return AccessNode(AccessRole::Group, std::string(root.widget_name()))
        .with_children(std::move(kids));
  }
  for (auto& k : kids) node->push_child(std::move(k));
  return node;
}

bool perform_semantic_action_in_tree(Widget& root, const SemanticAction& action,
                                     zelk_document::Document& doc) {
  // The root is tried before its children, which makes a depth-first pre-order search that stops
  // at the first widget returning true.
  if (root.perform_semantic_action(action, doc)) return true;
  bool done = false;
  root.for_each_child([&](Widget& c) {
    if (!done) done = perform_semantic_action_in_tree(c, action, doc);
  });
  return done;
}

}  // namespace zelk_ui
