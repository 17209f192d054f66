/*
 * Keeps layout nodes in one vector addressed by index, and links each node to at most one parent.
 * Nodes start as leaves and are joined by add_child, which refuses unknown ids, second parents and
 * cycles. compute then walks down from a root and sizes each node from its parent's resolved size.
 * A node keeps its result until a later compute reaches it again, and layout reports that result.
 */
#include "ui/layout_tree.hpp"

#include <fmt/format.h>

namespace zelk_ui {

namespace {

// Percent takes a share of the parent's size, so 25 percent of 400 gives 100; Points ignores the
// parent, and Auto returns the parent's size whole.
double resolve(const Dimension& d, double parent) {
  switch (d.kind) {
    case Dimension::Kind::Points:
      return d.value;
    case Dimension::Kind::Percent:
      return parent * d.value / 100.0;
    case Dimension::Kind::Auto:
      break;
  }
  return parent;
}

std::string unknown(NodeId id) {
  return fmt::format("unknown layout node {}", id.index);
}

}  // namespace

NodeId LayoutTree::new_leaf(NodeStyle style) {
  Node n;
  n.style = style;
  nodes_.push_back(std::move(n));
  return NodeId{static_cast<std::uint32_t>(nodes_.size() - 1)};
}

std::expected<NodeId, std::string> LayoutTree::new_with_children(
    NodeStyle style, const std::vector<NodeId>& children) {
  // Checks every child before creating the node, so an unknown or already attached child leaves
  // the tree unchanged.
  for (NodeId c : children) {
    if (!valid(c)) return std::unexpected(unknown(c));
    if (nodes_[c.index].has_parent)
      return std::unexpected(fmt::format("layout node {} already has a parent", c.index));
  }
  NodeId id = new_leaf(style);
  for (NodeId c : children) {
    if (auto added = add_child(id, c); !added) return std::unexpected(added.error());
  }
  return id;
}

std::expected<void, std::string> LayoutTree::add_child(NodeId parent, NodeId child) {
  if (!valid(parent)) return std::unexpected(unknown(parent));
  if (!valid(child)) return std::unexpected(unknown(child));
  if (parent == child || nodes_[child.index].has_parent) {
    return std::unexpected(
        fmt::format("layout node {} cannot become a child of {}", child.index, parent.index));
  }
  // Refuse cycles: the parent must not lie below the child.
  for (NodeId up = parent;;) {
    if (up == child) return std::unexpected("layout tree cycle");
    if (!nodes_[up.index].has_parent) break;
    up = nodes_[up.index].parent;
  }
  nodes_[parent.index].children.push_back(child);
  nodes_[child.index].parent = parent;
  nodes_[child.index].has_parent = true;
  return {};
}

std::expected<void, std::string> LayoutTree::set_style(NodeId node, NodeStyle style) {
  if (!valid(node)) return std::unexpected(unknown(node));
  nodes_[node.index].style = style;
  return {};
}

std::expected<std::vector<NodeId>, std::string> LayoutTree::children(NodeId node) const {
  if (!valid(node)) return std::unexpected(unknown(node));
  return nodes_[node.index].children;
}

void LayoutTree::register_widget(NodeId node, const Widget* widget) {
  if (valid(node)) nodes_[node.index].widget = widget;
}

const Widget* LayoutTree::widget_of(NodeId node) const {
  return valid(node) ? nodes_[node.index].widget : nullptr;
}

std::expected<void, std::string> LayoutTree::compute(NodeId root, Size available) {
  if (!valid(root)) return std::unexpected(unknown(root));
  compute_node(root, 0, 0, available);
  return {};
}

void LayoutTree::compute_node(NodeId id, double x, double y, Size parent) {
  Node& n = nodes_[id.index];
  // The offset is added to the position passed in, which is 0 for every node, so x and y equal the
  // style's left and top.
  n.result = NodeLayout{x + n.style.left, y + n.style.top, resolve(n.style.width, parent.width),
                        resolve(n.style.height, parent.height)};
  n.computed = true;
  const Size own{n.result.width, n.result.height};
  // Children are placed relative to their parent, so they start at (0, 0) plus their own offsets.
  for (NodeId c : std::vector<NodeId>(n.children)) compute_node(c, 0, 0, own);
}

std::expected<NodeLayout, std::string> LayoutTree::layout(NodeId node) const {
  if (!valid(node)) return std::unexpected(unknown(node));
  // A node created after the last compute, or lying outside the computed root's subtree, has never
  // been reached.
  if (!nodes_[node.index].computed)
    return std::unexpected(fmt::format("layout node {} was never computed", node.index));
  return nodes_[node.index].result;
}

}  // namespace zelk_ui
