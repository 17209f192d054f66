/*
 * Tests the keyboard-shortcut overlay through its free functions: opening, laying out into a
 * window rect with a text renderer and theme, handling events, drawing into a recording scene, and
 * building an accessibility node. Each test opens and lays out the overlay before sending events,
 * because clicks and scrolling read the geometry that layout stores. The `laid_out` helper clears
 * `dirty` after layout, so later assertions show whether an event by itself asked for a repaint.
 * Pointer events carry a window scale, which turns physical coordinates into the logical ones kept
 * in `pointer`.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "shortcut_overlay/shortcut_overlay.hpp"
#include "ui/recording_scene.hpp"
#include "ui/test_text.hpp"

namespace {

namespace so = mail::shortcut_overlay;
using zelk_ui::Event;
using zelk_ui::KeyEvent;
using zelk_ui::KeyState;
using zelk_ui::NamedKey;
using zelk_ui::Rect;

// Tests that vary the scale set this value on both the theme and the text renderer, so layout and
// drawing always see the same scale.
zelk_ui::Theme theme_at(float scale) {
  zelk_ui::Theme theme = zelk_ui::Theme::dark();
  theme.text_scale = scale;
  return theme;
}

// An open card laid out in a window of the given size.
so::ShortcutOverlay laid_out(double width, double height, float scale = 1.0f) {
  zelk_ui::TestTextRenderer text;
  text.set_text_scale(scale);
  so::ShortcutOverlay overlay;
  so::open_shortcut_overlay(overlay);
  so::layout_shortcut_overlay(overlay, Rect{0, 0, width, height}, text, theme_at(scale));
  // Layout leaves `dirty` set, and clearing it here lets a test tell whether a later event set it
  // again.
  overlay.dirty = false;
  return overlay;
}

Event key(NamedKey k) {
  return KeyEvent{KeyState::Pressed, k};
}
Event typed(const char* t) {
  return KeyEvent{KeyState::Pressed, std::string(t)};
}
Event move_to(double x, double y) {
  return zelk_ui::PointerMove{{x, y}};
}
// The tests treat a default `PointerButton` as a click. The first test shows that a primary-button
// release or another button does not dismiss the overlay.
Event click() {
  return zelk_ui::PointerButton{};
}
// A negative y moves further down the table; the scrolling test shows one line equals 36 pixels of
// scroll.
Event lines(double y) {
  return zelk_ui::Scroll{zelk_ui::LineDelta{0, y}};
}

// While the overlay is open it consumes every event: the handler returns true even for keys it
// ignores, so nothing reaches the view underneath. Only a pressed Escape or a typed "?" closes it.
TEST(ShortcutOverlay, WhileOpenItTakesEveryEventAndOnlyEscapeOrQuestionMarkClose) {
  struct Case {
    const char* name;
    Event event;
    bool closes;
  };
  const Case cases[] = {
      {"Escape", key(NamedKey::Escape), true},
      {"question mark", typed("?"), true},
      {"Enter", key(NamedKey::Enter), false},
      {"ArrowDown", key(NamedKey::ArrowDown), false},
      {"e", typed("e"), false},
      {"Escape released", KeyEvent{KeyState::Released, NamedKey::Escape}, false},
      {"a release of the primary button",
       zelk_ui::PointerButton{zelk_ui::PointerButtonKind::Primary, zelk_ui::ButtonState::Released},
       false},
      {"another button", zelk_ui::PointerButton{zelk_ui::PointerButtonKind::Other}, false},
  };
  for (const Case& c : cases) {
    so::ShortcutOverlay overlay = laid_out(1280, 800);
    // Each case gets a freshly laid-out overlay, so one case closing the overlay cannot affect the
    // next.
    EXPECT_TRUE(so::shortcut_overlay_event(overlay, c.event, 1.0)) << c.name;
    EXPECT_EQ(overlay.open, !c.closes) << c.name;
    // `dirty` goes up only when the overlay closes; ignored keys and buttons do not ask for a
    // repaint.
    EXPECT_EQ(overlay.dirty, c.closes) << c.name;
  }
  // A default-constructed overlay is closed, and it returns false so events pass through to the
  // rest of the app.
  so::ShortcutOverlay closed;
  EXPECT_FALSE(so::shortcut_overlay_event(closed, typed("?"), 1.0));
  EXPECT_FALSE(so::shortcut_overlay_event(closed, click(), 1.0));
}

// The card is wide when the window width is at least 620 times the text scale. At scale 1.25 that
// threshold is 775, so 775 is wide and 774 is not. A wide card has two columns and the longer
// title.
TEST(ShortcutOverlay, TheCardIsWideFrom620TimesTheTextScale) {
  struct Case {
    const char* name;
    double width;
    float scale;
    bool wide;
    const char* title;
  };
  const Case cases[] = {
      {"exactly 620 at scale 1", 620, 1.0f, true, "Keyboard shortcuts"},
      {"one pixel narrower", 619, 1.0f, false, "Shortcuts"},
      {"775 at scale 1.25", 775, 1.25f, true, "Keyboard shortcuts"},
      {"774 at scale 1.25", 774, 1.25f, false, "Shortcuts"},
  };
  for (const Case& c : cases) {
    const so::ShortcutOverlay overlay = laid_out(c.width, 900, c.scale);
    ASSERT_TRUE(overlay.geometry) << c.name;
    EXPECT_EQ(overlay.geometry->wide, c.wide) << c.name;
    EXPECT_EQ(overlay.geometry->columns, c.wide ? 2u : 1u) << c.name;

    zelk_ui::RecordingScene scene;
    zelk_ui::TestTextRenderer text;
    text.set_text_scale(c.scale);
    so::draw_shortcut_overlay(overlay, scene, {}, text, theme_at(c.scale));
    // The title is checked in the drawn scene because the choice between the long and short title
    // is made when painting.
    EXPECT_NE(scene.find_text(c.title), nullptr) << c.name;
  }
}

// The wide card places rows 0 to 5 in the first column at the content's left edge, and later rows
// one column width plus a 28-pixel gutter to the right. Rows step down 27 pixels, and `i % 6`
// restarts the second column at the table top. For example, row 7 sits at x0 + column_width + 28
// and table_top + 27.
TEST(ShortcutOverlay, TheWideCardFillsItsFirstColumnWithRowsZeroToFive) {
  const so::ShortcutOverlay overlay = laid_out(1280, 800);
  const so::OverlayGeometry& g = *overlay.geometry;
  for (std::size_t i = 0; i < so::kShortcutRows.size(); ++i) {
    const zelk_ui::Point cell = g.cell_origin(i, 0);
    const double column_x = i < 6 ? g.frame.content.x0 : g.frame.content.x0 + g.column_width + 28;
    EXPECT_DOUBLE_EQ(cell.x, column_x) << "row " << i;
    EXPECT_DOUBLE_EQ(cell.y, g.table_top + static_cast<double>(i % 6) * 27) << "row " << i;
  }
}

TEST(ShortcutOverlay, ScrollingMovesOnlyATableThatDoesNotFit) {
  so::ShortcutOverlay fits = laid_out(1280, 800);
  // At 1280×800 the whole table fits, so `max_scroll` is 0 and scrolling neither moves the table
  // nor marks it dirty.
  ASSERT_EQ(fits.geometry->max_scroll, 0);
  so::shortcut_overlay_event(fits, lines(-3), 1.0);
  EXPECT_EQ(fits.scroll, 0);
  EXPECT_FALSE(fits.dirty);

  // At 560×500 the table overflows by more than one 36-pixel line, so the one-line scroll below
  // stays in range.
  so::ShortcutOverlay narrow = laid_out(560, 500);
  const double max_scroll = narrow.geometry->max_scroll;
  ASSERT_GT(max_scroll, 36);
  so::shortcut_overlay_event(narrow, lines(-1), 1.0);
  EXPECT_DOUBLE_EQ(narrow.scroll, 36);
  EXPECT_TRUE(narrow.dirty);
  // A huge pixel delta is clamped to `max_scroll`.
  so::shortcut_overlay_event(narrow, zelk_ui::Scroll{zelk_ui::PixelDelta{0, -1e9}}, 2.0);
  EXPECT_DOUBLE_EQ(narrow.scroll, max_scroll);
  // Scrolling back up by 20 pixels at window scale 0 moves exactly 20, because a non-positive
  // scale is treated as 1.
  so::shortcut_overlay_event(narrow, zelk_ui::Scroll{zelk_ui::PixelDelta{0, 20}}, 0.0);
  EXPECT_DOUBLE_EQ(narrow.scroll, max_scroll - 20) << "a zero window scale counts as 1";

  so::shortcut_overlay_event(narrow, key(NamedKey::Escape), 1.0);
  // Closing and reopening resets the scroll position.
  so::open_shortcut_overlay(narrow);
  EXPECT_EQ(narrow.scroll, 0) << "reopening starts at the top";
}

TEST(ShortcutOverlay, ClicksDismissOnlyOutsideTheCardAndOnlyOnceLaidOut) {
  // A click with no layout yet is ignored rather than treated as being outside the card.
  so::ShortcutOverlay unlaid;
  so::open_shortcut_overlay(unlaid);
  so::shortcut_overlay_event(unlaid, move_to(1, 1), 1.0);
  so::shortcut_overlay_event(unlaid, click(), 1.0);
  EXPECT_TRUE(unlaid.open) << "no layout yet: a click does nothing";

  so::ShortcutOverlay overlay = laid_out(1280, 800);
  const Rect panel = overlay.geometry->frame.panel;
  // The click event has no position of its own, so it is judged at the last pointer position
  // recorded by a move.
  so::shortcut_overlay_event(overlay, move_to(panel.x0 + 30, panel.y1 - 30), 1.0);
  so::shortcut_overlay_event(overlay, click(), 1.0);
  EXPECT_TRUE(overlay.open) << "inside the card";
  // Physical pixels at scale 2: (10, 10) logical is outside the card.
  so::shortcut_overlay_event(overlay, move_to(20, 20), 2.0);
  // Physical (20, 20) at scale 2 is stored as logical (10, 10), which lies in the dimmed area
  // outside the card.
  EXPECT_EQ(overlay.pointer, (zelk_ui::Point{10, 10}));
  so::shortcut_overlay_event(overlay, click(), 1.0);
  EXPECT_FALSE(overlay.open);
}

TEST(ShortcutOverlay, PointerMovesMarkDirtyOnlyWhenThePositionChanges) {
  so::ShortcutOverlay overlay = laid_out(1280, 800);
  so::shortcut_overlay_event(overlay, move_to(100, 100), 1.0);
  EXPECT_TRUE(overlay.dirty);
  overlay.dirty = false;
  // 200 / 2 = 100 matches the previous logical position, so the pointer does not change and
  // `dirty` stays false.
  so::shortcut_overlay_event(overlay, move_to(200, 200), 2.0);
  EXPECT_FALSE(overlay.dirty) << "the same logical position";
  so::shortcut_overlay_event(overlay, move_to(50, 50), -1.0);
  EXPECT_EQ(overlay.pointer, (zelk_ui::Point{50, 50})) << "a negative scale counts as 1";
}

// The accessibility tree is a single modal dialog with one leaf per shortcut row. An overlay that
// was never laid out reports empty bounds.
TEST(ShortcutOverlay, AccessibilityIsOneModalDialogWithARowPerShortcut) {
  so::ShortcutOverlay unlaid;
  EXPECT_EQ(so::shortcut_overlay_access_node(unlaid).bounds(), Rect{});

  const so::ShortcutOverlay overlay = laid_out(1280, 800);
  const zelk_ui::AccessNode node = so::shortcut_overlay_access_node(overlay);
  EXPECT_EQ(node.role(), zelk_ui::AccessRole::Dialog);
  EXPECT_EQ(node.label(), "Mail keyboard shortcuts");
  EXPECT_EQ(node.description(),
            "Shortcut reference. Open marks the selected message read; Preview keeps its unread "
            "state.");
  EXPECT_TRUE(node.states().modal);
  EXPECT_EQ(node.bounds(), overlay.geometry->frame.panel);
  // There are 11 children, one per entry in `kShortcutRows`; the labels join each action and its
  // keys with ": ".
  ASSERT_EQ(node.children().size(), 11u);
  EXPECT_EQ(node.children()[0].label(), "Open selected message (marks it read): Enter");
  EXPECT_EQ(node.children()[2].label(), "Browse selected message: ↑ / ↓");
  EXPECT_EQ(node.children()[10].label(), "Close this reference: Esc");
  for (const zelk_ui::AccessNode& row : node.children()) {
    // Rows carry no semantic id and no children, so assistive tools read them only as labelled
    // text.
    EXPECT_FALSE(row.semantic_id());
    EXPECT_TRUE(row.children().empty());
  }
}

// A 560-pixel-wide window gives the narrow card, hence the short "Shortcuts" title.
TEST(ShortcutOverlay, PaintsEveryRowInsideOneClipAndNothingWhileClosed) {
  so::ShortcutOverlay overlay = laid_out(560, 860);
  zelk_ui::RecordingScene scene;
  zelk_ui::TestTextRenderer text;
  so::draw_shortcut_overlay(overlay, scene, {}, text, theme_at(1.0f));
  EXPECT_NE(scene.find_text("Shortcuts"), nullptr);
  EXPECT_NE(scene.find_text("Mail’s shortcuts use the same actions as buttons and menus."),
            nullptr);
  for (const so::ShortcutRow& row : so::kShortcutRows) {
    EXPECT_NE(scene.find_text(std::string(row.label)), nullptr) << row.label;
    EXPECT_NE(scene.find_text(std::string(row.keys)), nullptr) << row.keys;
  }
  // All rows are drawn inside a single pushed layer, which is the clip that the scrolling table is
  // painted through.
  EXPECT_EQ(scene.ops_of(zelk_ui::RecordedOp::Kind::PushLayer).size(), 1u);
  // Every label wraps before its key cap begins.
  for (const so::ShortcutRow& row : so::kShortcutRows) {
    const zelk_ui::RecordedOp* label = scene.find_text(std::string(row.label));
    const zelk_ui::RecordedOp* keys = scene.find_text(std::string(row.keys));
    ASSERT_TRUE(label && keys && label->text.wrap_width) << row.label;
    // Each label's wrap width ends at least 7 pixels before its key text starts, so long labels
    // never run into the keys.
    EXPECT_LE(label->text.origin.x + *label->text.wrap_width, keys->text.origin.x - 7) << row.label;
  }
  // Every layer that was pushed has also been popped.
  EXPECT_EQ(scene.open_layers(), 0);

  overlay.open = false;
  scene.clear();
  so::draw_shortcut_overlay(overlay, scene, {}, text, theme_at(1.0f));
  // A closed overlay records no drawing operations at all.
  EXPECT_TRUE(scene.ops().empty());
}

}  // namespace
