#pragma once
// A small layout tree. Widgets register nodes with a size (auto, points or percent of the parent)
// and an optional offset; `compute` gives every node a rectangle relative to its parent. There is
// no flex or grid: the application computes the rectangles of its own surfaces.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "ui/geometry.hpp"

namespace zelk_ui {

class Widget;

struct Dimension {
  enum class Kind : std::uint8_t { Auto, Points, Percent };
  Kind kind = Kind::Auto;
  double value = 0;  // points, or percent as 0..100

  static constexpr Dimension automatic() { return {}; }
  static constexpr Dimension points(double v) { return {Kind::Points, v}; }
  static constexpr Dimension percent(double v) { return {Kind::Percent, v}; }
  friend bool operator==(const Dimension&, const Dimension&) = default;
};

struct NodeStyle {
  Dimension width;   // auto: the parent's width
  Dimension height;  // auto: the parent's height
  double left = 0;   // offset inside the parent
  double top = 0;
  friend bool operator==(const NodeStyle&, const NodeStyle&) = default;
};

struct NodeLayout {
  double x = 0;  // relative to the parent node
  double y = 0;
  double width = 0;
  double height = 0;
};

struct NodeId {
  std::uint32_t index = 0;
  friend bool operator==(const NodeId&, const NodeId&) = default;
};

class LayoutTree {
 public:
  // `scale` is the window's scale factor, handed to every build_layout through the tree.
  explicit LayoutTree(double scale = 1.0) : scale_(scale) {}

  double scale() const { return scale_; }

  NodeId new_leaf(NodeStyle style = {});
  std::expected<NodeId, std::string> new_with_children(NodeStyle style,
                                                       const std::vector<NodeId>& children);
  std::expected<void, std::string> add_child(NodeId parent, NodeId child);
  std::expected<void, std::string> set_style(NodeId node, NodeStyle style);
  std::expected<std::vector<NodeId>, std::string> children(NodeId node) const;
  // Records which widget a node belongs to (diagnostics and hit walks).
  void register_widget(NodeId node, const Widget* widget);
  const Widget* widget_of(NodeId node) const;

  // Lays out the subtree under `root` inside the available size.
  std::expected<void, std::string> compute(NodeId root, Size available);
  // The rectangle of the last `compute`; an error for a node that no compute reached.
  std::expected<NodeLayout, std::string> layout(NodeId node) const;

  std::size_t node_count() const { return nodes_.size(); }

 private:
  struct Node {
    NodeStyle style;
    std::vector<NodeId> children;
    NodeId parent;
    bool has_parent = false;
    bool computed = false;
    NodeLayout result;
    const Widget* widget = nullptr;
  };
  bool valid(NodeId id) const { return id.index < nodes_.size(); }
  void compute_node(NodeId id, double x, double y, Size parent);

  double scale_;
  std::vector<Node> nodes_;
};

}  // namespace zelk_ui
