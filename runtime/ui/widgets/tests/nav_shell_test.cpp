#include "ui/widgets/nav_shell.hpp"

#include <gtest/gtest.h>

#include "widget_host.hpp"

namespace zelk_ui {
namespace {

using testing::PaneLog;
using testing::RecordingPane;
using testing::WidgetHost;

struct Panes {
  PaneLog sidebar, list, detail;
  RecordingPane* sidebar_pane = nullptr;
  RecordingPane* list_pane = nullptr;
  RecordingPane* detail_pane = nullptr;
};

// The application's settings: narrow below 860, a 260 px sidebar and a 340 px list.
std::unique_ptr<NavShell> make_shell(Panes& p, bool with_sidebar = true) {
  auto list = std::make_unique<RecordingPane>("list", p.list);
  auto detail = std::make_unique<RecordingPane>("detail", p.detail);
  p.list_pane = list.get();
  p.detail_pane = detail.get();
  auto shell = std::make_unique<NavShell>(std::move(list), std::move(detail));
  if (with_sidebar) {
    auto sidebar = std::make_unique<RecordingPane>("sidebar", p.sidebar);
    p.sidebar_pane = sidebar.get();
    shell = std::make_unique<NavShell>(std::move(*shell).with_sidebar(std::move(sidebar)));
  }
  shell->set_compact_threshold(860);
  shell->set_sidebar_width(260);
  shell->set_list_width(340);
  return shell;
}

TEST(NavShell, LaysOutSideBySideFromTheThresholdAndOnePaneBelowIt) {
  struct Case {
    const char* name;
    double width;
    bool detail;
    bool compact;
    Rect sidebar, list, detail_rect;
    bool toggle;
  };
  const Case cases[] = {
      {"at the threshold",
       860,
       false,
       false,
       {0, 0, 260, 600},
       {260, 0, 600, 600},
       {600, 0, 860, 600},
       false},
      {"wider",
       1200,
       true,
       false,
       {0, 0, 260, 600},
       {260, 0, 600, 600},
       {600, 0, 1200, 600},
       false},
      // Narrow: the sidebar is laid out in the drawer's place.
      {"one pixel under: the list alone",
       859,
       false,
       true,
       {0, 0, 260, 600},
       {0, 0, 859, 600},
       {0, 0, 859, 600},
       true},
      {"narrow showing the reader",
       500,
       true,
       true,
       {0, 0, 260, 600},
       {0, 0, 500, 600},
       {0, 0, 500, 600},
       true},
      {"a drawer never covers the whole window",
       280,
       false,
       true,
       {0, 0, 224, 600},
       {0, 0, 280, 600},
       {0, 0, 280, 600},
       true},
  };
  for (const auto& c : cases) {
    Panes p;
    WidgetHost host(make_shell(p), {c.width, 600});
    auto& shell = host.root<NavShell>();
    if (c.detail) shell.show_detail();
    host.frame();
    EXPECT_EQ(shell.is_compact(), c.compact) << c.name;
    EXPECT_EQ(shell.sidebar_rect(), c.sidebar) << c.name;
    EXPECT_EQ(shell.list_rect(), c.list) << c.name;
    EXPECT_EQ(shell.detail_rect(), c.detail_rect) << c.name;
    EXPECT_EQ(p.list.bounds, c.list) << c.name;
    EXPECT_EQ(p.detail.bounds, c.detail_rect) << c.name;
    EXPECT_EQ(shell.shows_toggle(), c.toggle) << c.name;
    EXPECT_EQ(shell.sidebar_visible(), !c.compact) << c.name;
    // Only the panes on show are painted once the first slide has been snapped.
    shell.snap();
    p.sidebar.draws = p.list.draws = p.detail.draws = 0;
    host.frame();
    EXPECT_EQ(p.sidebar.draws, c.compact ? 0 : 1) << c.name;
    EXPECT_EQ(p.list.draws, c.compact && c.detail ? 0 : 1) << c.name;
    EXPECT_EQ(p.detail.draws, c.compact && !c.detail ? 0 : 1) << c.name;
  }
}

TEST(NavShell, NarrowDrawerOpensWithTheToggleAndClosesOnTheScrimOrEscape) {
  Panes p;
  WidgetHost host(make_shell(p), {560, 860});
  auto& shell = host.root<NavShell>();
  host.frame();
  ASSERT_TRUE(shell.shows_toggle());
  EXPECT_EQ(shell.toggle_rect(), (Rect{12, 12, 48, 48}));

  host.click({30, 30});
  EXPECT_TRUE(shell.drawer_open());
  EXPECT_EQ(shell.sidebar_choice(), true);
  // The toggle's click is the shell's own: the panes under it never see the button.
  EXPECT_EQ(std::count(p.list.events.begin(), p.list.events.end(), "button primary pressed"), 0);
  host.frame();
  EXPECT_EQ(p.sidebar.bounds, (Rect{0, 0, 260, 860}));
  EXPECT_TRUE(shell.needs_animation_frame());
  host.host().wait(std::chrono::milliseconds(400));
  EXPECT_EQ(shell.drawer_position(), 1.0);
  EXPECT_FALSE(shell.needs_animation_frame());

  // While open, only the drawer gets input.
  p.list.events.clear();
  p.sidebar.events.clear();
  host.key(NamedKey::ArrowDown);
  EXPECT_TRUE(p.list.events.empty());
  EXPECT_EQ(p.sidebar.events.size(), 2u);

  // A click on the scrim beside the drawer closes it, and so does Escape.
  host.click({400, 300});
  EXPECT_FALSE(shell.drawer_open());
  shell.open_drawer();
  host.key(NamedKey::Escape);
  EXPECT_FALSE(shell.drawer_open());
  EXPECT_FALSE(shell.sidebar_choice().has_value());  // closed is what a narrow shell shows anyway

  // A click inside the open drawer belongs to the sidebar.
  shell.open_drawer();
  host.frame();
  p.sidebar.events.clear();
  host.click({100, 300});
  EXPECT_TRUE(shell.drawer_open());
  EXPECT_EQ(p.sidebar.events.size(), 3u);
}

TEST(NavShell, SidebarChoiceOnlyLastsWhileItDiffersFromTheLayoutsDefault) {
  Panes p;
  WidgetHost host(make_shell(p), {1000, 700});
  auto& shell = host.root<NavShell>();
  host.frame();
  ASSERT_TRUE(shell.sidebar_visible());

  // Hiding the sidebar of a wide shell gives the list its place and shows the toggle.
  shell.close_drawer();
  host.frame();
  EXPECT_FALSE(shell.sidebar_visible());
  EXPECT_TRUE(shell.shows_toggle());
  EXPECT_EQ(shell.list_rect(), (Rect{0, 0, 340, 700}));
  host.click({30, 30});
  host.frame();
  EXPECT_TRUE(shell.sidebar_visible());
  EXPECT_FALSE(shell.shows_toggle());
  EXPECT_FALSE(shell.sidebar_choice().has_value());

  // A drawer closed on a narrow window does not hide the wide column.
  host.resize({600, 700});
  host.frame();
  shell.open_drawer();
  shell.close_drawer();
  host.resize({1000, 700});
  host.frame();
  EXPECT_TRUE(shell.sidebar_visible());
  // A hidden column stays hidden as a closed drawer, and comes back when the window widens.
  shell.close_drawer();
  host.resize({600, 700});
  host.frame();
  EXPECT_FALSE(shell.drawer_open());
  host.resize({1000, 700});
  host.frame();
  EXPECT_TRUE(shell.sidebar_visible());

  // A drawer opened on a narrow window shows the wide column and is not reopened afterwards.
  host.resize({600, 700});
  host.frame();
  shell.open_drawer();
  host.frame();
  EXPECT_TRUE(shell.drawer_open());
  host.resize({1000, 700});
  host.frame();
  EXPECT_FALSE(shell.sidebar_choice().has_value());
  EXPECT_TRUE(shell.sidebar_visible());
  host.resize({600, 700});
  host.frame();
  EXPECT_FALSE(shell.drawer_open());
}

TEST(NavShell, StateSetBeforeTheFirstLayoutHolds) {
  // A launch straight into a narrow window with the drawer open, as a scene would set it up.
  Panes p;
  auto shell = make_shell(p);
  shell->open_drawer();
  shell->mark_for_layout();
  shell->snap_sidebar(true);
  WidgetHost host(std::move(shell), {560, 860});
  auto& laid_out = host.root<NavShell>();
  host.frame();
  EXPECT_TRUE(laid_out.drawer_open());
  EXPECT_EQ(laid_out.drawer_position(), 1.0);
  EXPECT_FALSE(laid_out.needs_animation_frame());
  EXPECT_EQ(laid_out.sidebar_choice(), true);
}

TEST(NavShell, WithoutSidebarThereIsNoDrawerOrToggle) {
  Panes p;
  WidgetHost host(make_shell(p, false), {500, 700});
  auto& shell = host.root<NavShell>();
  host.frame();
  shell.open_drawer();
  EXPECT_FALSE(shell.drawer_open());
  EXPECT_FALSE(shell.shows_toggle());
  EXPECT_FALSE(shell.sidebar_visible());
  host.click({30, 30});
  EXPECT_FALSE(shell.drawer_open());
  EXPECT_EQ(p.list.events.back(), "button primary released");
}

TEST(NavShell, DetailSlidesInOnNarrowWindowsAndSnapEndsEverySlide) {
  Panes p;
  WidgetHost host(make_shell(p), {500, 700});
  auto& shell = host.root<NavShell>();
  host.frame();
  shell.show_detail();
  host.frame();
  host.host().wait(std::chrono::milliseconds(48));
  // Mid-slide both panes paint, the reader shifted in from the right.
  const double position = shell.detail_position();
  EXPECT_GT(position, 0.0);
  EXPECT_LT(position, 1.0);
  EXPECT_DOUBLE_EQ(p.detail.last_transform.x0, 500 * (1 - position));
  EXPECT_DOUBLE_EQ(p.list.last_transform.x0, -500 * position);
  shell.snap();
  EXPECT_EQ(shell.detail_position(), 1.0);
  EXPECT_FALSE(shell.needs_animation_frame());

  shell.show_list();
  shell.open_drawer();
  shell.snap_sidebar(true);
  EXPECT_EQ(shell.drawer_position(), 1.0);
  EXPECT_EQ(shell.detail_position(), 1.0);  // snap_sidebar leaves the panes' slide alone
  shell.snap();
  EXPECT_EQ(shell.detail_position(), 0.0);
}

// A narrow window showing the reader must always offer a way back to the list: by pointer and
// through the accessibility tree, and only while the reader is what shows.
TEST(NavShell, NarrowReaderOffersAWayBackToTheList) {
  Panes p;
  WidgetHost host(make_shell(p), {500, 700});
  auto& shell = host.root<NavShell>();
  host.frame();
  const auto back_nodes = [&] {
    const auto tree = shell.accessibility();
    std::size_t n = 0;
    if (tree) {
      for (const auto& child : tree->children()) {
        if (child.semantic_id() == NavShell::kBackAddress) ++n;
      }
    }
    return n;
  };
  EXPECT_FALSE(shell.shows_back());
  EXPECT_EQ(back_nodes(), 0u);

  shell.show_detail();
  shell.snap();
  host.frame();
  ASSERT_TRUE(shell.shows_back());
  EXPECT_EQ(shell.back_rect(), (Rect{56, 12, 92, 48}));
  EXPECT_EQ(back_nodes(), 1u);
  p.detail.events.clear();
  host.click({74, 30});
  EXPECT_FALSE(shell.shows_detail());
  // The button's click is the shell's own: the reader under it never sees the button.
  EXPECT_EQ(std::count(p.detail.events.begin(), p.detail.events.end(), "button primary pressed"),
            0);

  shell.show_detail();
  shell.snap();
  host.frame();
  zelk_document::Document doc;
  EXPECT_FALSE(shell.perform_semantic_action(
      {std::string(NavShell::kBackAddress), Invocation::Toggle}, doc));
  EXPECT_TRUE(shell.perform_semantic_action({std::string(NavShell::kBackAddress)}, doc));
  EXPECT_FALSE(shell.shows_detail());
  // With the list showing there is nothing to go back from.
  EXPECT_FALSE(shell.perform_semantic_action({std::string(NavShell::kBackAddress)}, doc));

  // A wide window shows both panes: no back button.
  WidgetHost wide(make_shell(p), {1200, 700});
  auto& wide_shell = wide.root<NavShell>();
  wide_shell.show_detail();
  wide.frame();
  EXPECT_FALSE(wide_shell.shows_back());
}

TEST(NavShell, ForwardsSyncDirtyAnimationAndInputToItsPanes) {
  Panes p;
  WidgetHost host(make_shell(p), {1000, 700});
  auto& shell = host.root<NavShell>();
  host.frame();
  EXPECT_EQ(p.sidebar.syncs, 1);
  EXPECT_EQ(p.list.syncs, 1);
  EXPECT_EQ(p.detail.syncs, 1);

  EXPECT_FALSE(shell.is_dirty());
  p.detail_pane->dirty = true;
  EXPECT_TRUE(shell.is_dirty());
  host.frame();
  EXPECT_FALSE(p.detail_pane->dirty);

  EXPECT_FALSE(shell.needs_animation_frame());
  p.list_pane->animating = true;
  EXPECT_TRUE(shell.needs_animation_frame());
  p.list_pane->animating = false;

  // Pointer moves reach every pane on show; a consumed key stops at the pane that took it.
  p.list_pane->consume_keys = true;
  host.move({700, 100});
  host.key(NamedKey::Enter);
  EXPECT_EQ(p.sidebar.events.size(), 3u);  // move, press, release
  EXPECT_EQ(p.list.events.size(), 3u);
  EXPECT_EQ(p.detail.events.size(), 2u);  // move and the unconsumed release

  const auto node = shell.accessibility();
  ASSERT_TRUE(node);
  ASSERT_EQ(node->children().size(), 3u);
  EXPECT_EQ(node->children()[2].label(), "detail");
}

}  // namespace
}  // namespace zelk_ui
