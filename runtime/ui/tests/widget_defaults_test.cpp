/*
 * Tests the Widget base class defaults that repeat each operation over children(), and the free
 * functions that build the accessibility tree and route semantic actions through it. Leaf answers
 * every operation from public fields that a test sets, and counts the events and actions it
 * receives. Parent holds two leaves and overrides only the child lists, so all its behaviour comes
 * from the defaults. SelfDescribingRoot adds its own access node and its own action over one
 * child, to check how the tree functions join a root with its children.
 */
#include <gtest/gtest.h>

#include "document/document.hpp"
#include "ui/recording_scene.hpp"
#include "ui/test_text.hpp"
#include "ui/theme.hpp"
#include "ui/widget.hpp"

namespace zelk_ui {
namespace {

// A leaf that answers every operation from a few fields.
class Leaf final : public Widget {
 public:
  explicit Leaf(std::string id) : id_(std::move(id)) {}
  std::optional<std::string> widget_id() const override { return id_; }
  NodeId build_layout(LayoutTree& tree, const Theme&) override {
    // Half the width and 10 points high, shifted by the left field. At 800 wide with a 5,7 offset,
    // a (left 0) spans 5 to 405 and b (left 400) spans 405 to 805.
    return tree.new_leaf(NodeStyle{Dimension::percent(50), Dimension::points(10), left, 0});
  }
  void apply_layout(const LayoutTree& tree, NodeId node, double x, double y) override {
    auto l = tree.layout(node);
    ASSERT_TRUE(l);
    // Bounds are absolute, given as left, top, right, bottom: the offset handed down is added to
    // the node's own position.
    bounds = {x + l->x, y + l->y, x + l->x + l->width, y + l->y + l->height};
  }
  void draw(Scene& scene, const Affine& t, TextRenderer&, const Theme& theme,
            DrawContext&) override {
    scene.fill_rect(t, bounds, theme.accent);
  }
  void handle_event(const Event&, const Modifiers&, zelk_document::Document&, bool& handled,
                    double) override {
    // Every call is counted, consumed or not, so the test can see which children an event reached.
    ++events;
    handled = consumes;
  }
  Rect bounds_rect() const override { return bounds; }
  std::optional<std::string> tooltip() const override { return tip; }
  std::optional<AccessNode> accessibility() const override {
    return AccessNode(AccessRole::Button, id_);
  }
  bool perform_semantic_action(const SemanticAction& a, zelk_document::Document&) override {
    ++actions;
    // Each call counts even when the address names another leaf, which is why b shows 2 actions
    // after the "b" and "c" requests.
    return a.address == id_;
  }
  std::optional<Instant> next_wakeup() const override { return wake; }
  bool needs_animation_frame() const override { return animating; }
  bool is_dirty() const override { return dirty; }
  void clear_dirty() override { dirty = false; }

  double left = 0;
  Rect bounds;
  int events = 0;
  int actions = 0;
  bool consumes = false;
  bool dirty = false;
  bool animating = false;
  std::optional<std::string> tip;
  std::optional<Instant> wake;

 private:
  std::string id_;
};

class Parent final : public Widget {
 public:
  Leaf a{"a"};
  Leaf b{"b"};
  std::vector<const Widget*> children() const override { return {&a, &b}; }
  std::vector<Widget*> children_mut() override { return {&a, &b}; }
};

TEST(WidgetDefaults, RepeatEachOperationOnTheChildren) {
  Parent p;
  zelk_document::Document doc;
  p.b.left = 400;
  LayoutTree tree;
  const Theme theme = Theme::dark();
  const NodeId root = p.build_layout(tree, theme);
  ASSERT_TRUE(tree.compute(root, Size{800, 600}));
  p.apply_layout(tree, root, 5, 7);
  EXPECT_EQ(p.a.bounds, (Rect{5, 7, 405, 17}));
  EXPECT_EQ(p.b.bounds, (Rect{405, 7, 805, 17}));

  RecordingScene scene;
  TestTextRenderer text;
  DrawContext cx;
  p.draw(scene, Affine::identity(), text, theme, cx);
  EXPECT_EQ(scene.ops_of(RecordedOp::Kind::FillRect).size(), 2u);

  // Events stop at the first child that consumes them.
  p.a.consumes = true;
  bool handled = false;
  p.handle_event(PointerButton{}, {}, doc, handled, 1.0);
  EXPECT_TRUE(handled);
  EXPECT_EQ(p.a.events, 1);
  EXPECT_EQ(p.b.events, 0);

  EXPECT_TRUE(p.perform_semantic_action({"b", Invocation::Activate}, doc));
  EXPECT_FALSE(p.perform_semantic_action({"c", Invocation::Activate}, doc));
  EXPECT_EQ(p.b.actions, 2);

  EXPECT_FALSE(p.is_dirty());
  p.b.dirty = true;
  EXPECT_TRUE(p.is_dirty());
  p.clear_dirty();
  EXPECT_FALSE(p.b.dirty);

  EXPECT_FALSE(p.needs_animation_frame());
  p.b.animating = true;
  EXPECT_TRUE(p.needs_animation_frame());

  const Instant t0{std::chrono::seconds(10)};
  p.a.wake = t0 + std::chrono::seconds(5);
  p.b.wake = t0 + std::chrono::seconds(2);
  // The earliest wakeup among the children wins: b at 12 s beats a at 15 s.
  EXPECT_EQ(p.next_wakeup(), t0 + std::chrono::seconds(2));

  p.b.tip = "Refresh (F5)";
  // Only b has a tooltip, so the parent answers with b's.
  EXPECT_EQ(p.tooltip(), "Refresh (F5)");
  const auto tree_node = p.accessibility();
  ASSERT_TRUE(tree_node);
  // Parent gives no node of its own, yet the default still yields one, holding a node for each
  // child.
  EXPECT_EQ(tree_node->children().size(), 2u);

  // The hooks for operations, resources and search answer "nothing" by default.
  EXPECT_EQ(std::get<bool>(p.admit_operation(AccessLevel::Mutable, "x", "{}", doc)), false);
  EXPECT_TRUE(std::holds_alternative<OperationNotHandled>(
      p.start_operation(1, AccessLevel::Portal, "x", "{}", doc)));
  EXPECT_FALSE(p.take_portal_completion(1, false));
  EXPECT_TRUE(p.resources(doc).empty());
  EXPECT_TRUE(p.create_search_provider().empty());
}

// A root that describes only itself and handles only its own action, like an application whose
// one child is a welcome screen.
class SelfDescribingRoot final : public Widget {
 public:
  Leaf child{"child"};
  std::vector<const Widget*> children() const override { return {&child}; }
  std::vector<Widget*> children_mut() override { return {&child}; }
  std::optional<AccessNode> accessibility() const override {
    return AccessNode(AccessRole::Application, "App");
  }
  // The test below expects the tree for this root to carry the child's node under the root's own
  // Application node.
  bool exposes_child_widgets() const override { return true; }
  bool perform_semantic_action(const SemanticAction& a, zelk_document::Document&) override {
    return a.address == "own";
  }
};

TEST(WidgetTree, ChildNodesHangUnderARootThatDescribesOnlyItself) {
  SelfDescribingRoot root;
  const auto tree = accessibility_tree(root);
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->role(), AccessRole::Application);
  ASSERT_EQ(tree->children().size(), 1u);
  EXPECT_EQ(tree->children()[0].label(), "child");

  // A widget whose node already holds its children is not given them twice.
  Parent p;
  // Parent's default node already holds both leaves, and the tree keeps 2 children rather than 4.
  EXPECT_EQ(accessibility_tree(p)->children().size(), 2u);
}

TEST(WidgetTree, AnActionTheRootDoesNotHandleReachesItsChildren) {
  SelfDescribingRoot root;
  zelk_document::Document doc;
  EXPECT_TRUE(perform_semantic_action_in_tree(root, {"own", Invocation::Activate}, doc));
  // The root takes "own" itself, so the child's counter stays 0. The child is reached only when
  // the root declines.
  EXPECT_EQ(root.child.actions, 0);
  EXPECT_TRUE(perform_semantic_action_in_tree(root, {"child", Invocation::Toggle}, doc));
  EXPECT_EQ(root.child.actions, 1);
  EXPECT_FALSE(perform_semantic_action_in_tree(root, {"nobody", Invocation::Activate}, doc));
  EXPECT_EQ(invocation_name(Invocation::Toggle), "toggle");
}

}  // namespace
}  // namespace zelk_ui
