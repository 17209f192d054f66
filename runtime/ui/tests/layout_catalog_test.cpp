/*
 * Tests LayoutTree sizing and its structural rules, and EmbeddedCatalog lookup, placeholders,
 * locale switching, revisions and the validation of resources it is given.
 */
#include <gtest/gtest.h>

#include "ui/catalog.hpp"
#include "ui/layout_tree.hpp"

namespace zelk_ui {
namespace {

TEST(LayoutTree, ResolvesSizesAndRefusesUncomputedNodes) {
  LayoutTree tree;
  // With the root at 800 by 600, this node resolves to 100 wide and 50% of 600 = 300 high, placed
  // at 10, 20. The default leaf b fills the whole root.
  const NodeId a = tree.new_leaf(NodeStyle{Dimension::points(100), Dimension::percent(50), 10, 20});
  const NodeId b = tree.new_leaf();
  auto root =
      tree.new_with_children(NodeStyle{Dimension::percent(100), Dimension::percent(100)}, {a, b});
  ASSERT_TRUE(root);
  const NodeId stray = tree.new_leaf();
  // Layouts exist only after compute, and only for nodes reachable from the computed root.
  EXPECT_FALSE(tree.layout(a));  // never computed yet
  ASSERT_TRUE(tree.compute(*root, Size{800, 600}));
  auto la = tree.layout(a), lb = tree.layout(b);
  ASSERT_TRUE(la && lb);
  EXPECT_EQ((Rect{la->x, la->y, la->width, la->height}), (Rect{10, 20, 100, 300}));
  EXPECT_EQ(lb->width, 800);
  EXPECT_EQ(lb->height, 600);
  EXPECT_FALSE(tree.layout(stray));
  EXPECT_FALSE(tree.layout(NodeId{999}));
  // A node has one parent, and the tree has no cycles.
  EXPECT_FALSE(tree.add_child(stray, a));
  EXPECT_FALSE(tree.add_child(a, *root));
}

TEST(EmbeddedCatalog, HandedMessagesAndPlaceables) {
  auto catalog = EmbeddedCatalog::with_messages(
      "en-GB", "# Greetings\nhello = Hello\nsign-in = Sign in with { $provider }\n");
  EXPECT_EQ(catalog.locale(), "en-GB");
  EXPECT_EQ(catalog.t("hello"), "Hello");
  // An unknown key returns the key itself, not an empty string.
  EXPECT_EQ(catalog.t("no-such-key"), "no-such-key");
  // No isolation marks around the argument; a missing argument stays visible.
  EXPECT_EQ(catalog.t_args("sign-in", {{"provider", "Google"}}), "Sign in with Google");
  EXPECT_EQ(catalog.t("sign-in"), "Sign in with {$provider}");
  // Comment lines add no keys, and keys come back in the order they were defined.
  EXPECT_EQ(catalog.keys(), (std::vector<std::string>{"hello", "sign-in"}));
}

TEST(EmbeddedCatalog, RevisionAndBadResources) {
  EmbeddedCatalog catalog;
  ASSERT_TRUE(
      catalog.add_resource("en-US", "greeting = Hello { $name }\n# comment\nmulti = one\n  two\n"));
  // Selecting a locale that has no resource fails.
  EXPECT_FALSE(catalog.set_locale("de-DE"));
  const auto before = catalog.revision();
  ASSERT_TRUE(catalog.set_locale("en-US"));
  // Each accepted locale change or resource raises the revision, so callers can detect that their
  // translated text is stale.
  EXPECT_GT(catalog.revision(), before);
  EXPECT_EQ(catalog.t_args("greeting", {{"name", "Ada"}}), "Hello Ada");
  // An indented line continues the previous message, joined with a newline and with its
  // indentation dropped.
  EXPECT_EQ(catalog.t("multi"), "one\ntwo");
  const auto r = catalog.revision();
  // Redefining a key in a later resource is accepted, while a duplicate inside one resource is
  // refused.
  ASSERT_TRUE(catalog.add_resource("en-US", "greeting = Hi\n"));
  EXPECT_GT(catalog.revision(), r);
  struct Case {
    const char* name;
    const char* ftl;
  };
  const Case bad[] = {{"no equals", "just text\n"},
                      {"duplicate", "a = 1\na = 2\n"},
                      {"bad key", "1a = x\n"},
                      {"orphan continuation", "  x\n"}};
  // Each malformed resource is refused as a whole, whatever locale it is added for.
  for (const auto& c : bad) EXPECT_FALSE(catalog.add_resource("xx", c.ftl)) << c.name;
}

}  // namespace
}  // namespace zelk_ui
