/*
 * Checks where the editor puts, paints and hit-tests its blocks, using the deterministic
 * TestTextRenderer and a RecordingScene that keeps every draw op so positions, colours and texts
 * can be compared exactly. Most tests build an editor with laid_out, paint it through Surface,
 * then read back block_rect, placements, the caret rectangle or the recorded fills. Surface::paint
 * always lays out before painting, so each check sees the current document and theme. One test
 * rebuilds the edited document from its HTML and requires the reused layouts to match a fresh
 * layout op for op; the last paints with Cairo to a PNG and checks real pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "painted_pixels.hpp"
#include "ui/cairo_scene.hpp"
#include "ui/recording_scene.hpp"
#include "ui/test_text.hpp"
#include "wysiwyg_fixture.hpp"

namespace {

using mail::wysiwyg::BlockKind;
using mail::wysiwyg::TextPosition;
using mail::wysiwyg::WysiwygEditor;
using zelk_ui::NamedKey;
using zelk_ui::RecordedOp;
using zelk_ui::Rect;
using namespace wysiwyg_test;

// With the deterministic renderer body text advances 7 px a character and a line is 17.5 px; the
// editor's text starts 12 px right of and 10 px below its rectangle's corner.
constexpr Rect kRect{100, 50, 500, 350};

// Keeps renderer, theme and recorded ops together so a test case can change the text scale or
// theme between two paints of the same editor.
struct Surface {
  zelk_ui::TestTextRenderer text;
  zelk_ui::Theme theme = zelk_ui::Theme::dark();
  zelk_ui::RecordingScene scene;

  void paint(WysiwygEditor& e) {
    e.layout(text, theme);
    // Clearing first means find_text, texts and fills_of see only the ops of this paint.
    scene.clear();
    e.paint(scene, zelk_ui::Affine::identity(), text, theme);
  }
  // Colours are matched exactly, which is how tests pick out the caret and quote bar (accent) and
  // the selection highlight (accent at reduced alpha).
  std::vector<Rect> fills_of(const zelk_ui::Color& c) const {
    std::vector<Rect> out;
    for (const auto& op : scene.ops_of(RecordedOp::Kind::FillRect))
      if (op.color == c) out.push_back(op.rect);
    return out;
  }
};

// Focused, filled one block per line, caret at the end, and placed at kRect.
WysiwygEditor laid_out(std::string_view text) {
  auto e = editor_with(text);
  e.set_rect(kRect);
  return e;
}

TEST(WysiwygGeometry, PlaceholderShowsOnlyWhileEmptyAndUnfocused) {
  Surface s;
  WysiwygEditor e;
  e.set_rect(kRect);
  s.paint(e);
  const auto* placeholder = s.scene.find_text("Write your message…");
  ASSERT_NE(placeholder, nullptr);
  // 112, 60 is kRect's corner 100, 50 plus the 12 and 10 px text inset.
  EXPECT_EQ(placeholder->text.origin, (zelk_ui::Point{112, 60}));
  EXPECT_TRUE(s.fills_of(s.theme.accent).empty());

  e.set_focused(true);
  s.paint(e);
  EXPECT_EQ(s.scene.find_text("Write your message…"), nullptr);
  // Once focused the caret on the empty document is a 2 px wide accent bar, one 17.5 px line high:
  // 60 + 17.5 = 77.5.
  EXPECT_EQ(s.fills_of(s.theme.accent), (std::vector<Rect>{{112, 60, 114, 77.5}}));
}

TEST(WysiwygGeometry, MarkersNumberEachRunOfItemsFromOne) {
  Surface s;
  auto e = laid_out("a\nb\nc\nd\ne");
  // Block 2 stays a paragraph, which breaks the run, so block 3 is numbered from 1 again.
  for (std::size_t i : {0u, 1u, 3u}) {
    e.set_cursor({i, 0});
    e.set_block_kind(BlockKind::numbered());
  }
  e.set_cursor({4, 0});
  e.set_block_kind(BlockKind::bullet());
  s.paint(e);
  EXPECT_EQ(s.scene.texts(),
            (std::vector<std::string>{"1.", "a", "2.", "b", "c", "1.", "d", "•", "e"}));
  EXPECT_EQ(s.scene.find_text("•")->text.origin.x, 116);
  // The bullet is drawn at 116 while the item's text starts at 134, 22 px right of the text area's
  // left edge at 112.
  EXPECT_EQ(e.block_rect(4).x0, 134);
}

TEST(WysiwygGeometry, BlocksAreShapedInTheirStylesWithLinksInTheLinkColour) {
  Surface s;
  WysiwygEditor e;
  // The second and third fields of a run make it bold and italic, as the span checks below
  // confirm.
  e.append_styled_block(BlockKind::heading(1), {{"Title"}});
  e.append_styled_block(BlockKind::paragraph(), {{"a", true}, {"b", false, true}, {"cd"}});
  e.append_styled_block(BlockKind::quote(), {{"q"}});
  // Bytes 2 to 4 of "abcd" are "cd", which becomes the link span.
  e.select({1, 2}, {1, 4});
  e.insert_link("https://x.example/");
  e.set_rect(kRect);
  s.paint(e);
  // A heading of level 1 is 22 px text (27.5 px lines) and keeps 10 px below it; quotes indent 16.
  EXPECT_EQ(e.block_rect(0), (Rect{112, 60, 488, 87.5}));
  // Heading bottom 87.5 plus its 10 px gap.
  EXPECT_EQ(e.block_rect(1).y0, 97.5);
  // 112 plus the 16 px quote indent.
  EXPECT_EQ(e.block_rect(2).x0, 128);
  const auto* paragraph = s.scene.find_text("abcd");
  ASSERT_NE(paragraph, nullptr);
  const auto& spans = paragraph->text.spans;
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_TRUE(spans[0].bold && !spans[0].italic && !spans[0].underline);
  EXPECT_TRUE(spans[1].italic && !spans[1].bold);
  EXPECT_EQ(spans[2].text, "cd");
  EXPECT_TRUE(spans[2].underline);
  EXPECT_EQ(spans[2].color, s.theme.link);
  EXPECT_EQ(s.scene.find_text("Title")->text.size, 22);
  EXPECT_EQ(s.scene.find_text("Title")->text.weight, 3);
  // The quote's bar runs the block's height in the accent colour, at the text area's left.
  EXPECT_EQ(s.fills_of(s.theme.accent), (std::vector<Rect>{{112, 121, 115, 138.5}}));
}

// Between blocks 0 and 1 the gap runs from 77.5 to 83.5 with its middle at 80.5; a tie goes to the
// upper block. At x 140, "b" (starting at 134) ends at offset 1, and "para" (starting at 112) ends
// at offset 4 because 28 / 7 = 4. At 112 + 11.2 the offset 1.6 rounds to 2.
TEST(WysiwygGeometry, ClicksGoToTheVerticallyNearestBlock) {
  // Block tops 60, 83.5, 107; each 17.5 high, 6 px apart.
  struct Case {
    const char* name;
    double x, y;
    TextPosition expected;
  };
  const Case cases[] = {
      {"on the bullet marker", 115, 65, {0, 0}},
      {"inside the second paragraph", 112 + 7 * 1.6, 90, {1, 2}},
      {"below the last block", 200, 300, {2, 2}},
      {"above the first block", 130, 0, {0, 0}},
      {"gap, nearer the upper block", 140, 79, {0, 1}},
      {"gap, nearer the lower block", 140, 82, {1, 4}},
      {"gap, equally near", 140, 80.5, {0, 1}},
      {"not a number", NAN, NAN, {0, 0}},
      {"far outside", -1e300, 1e6, {2, 0}},
  };
  Surface s;
  auto e = laid_out("b\npara\np3");
  e.set_cursor({0, 0});
  e.set_block_kind(BlockKind::bullet());
  s.paint(e);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting every case with a selection checks that a click drops the anchor.
    e.select({2, 0}, {2, 1});
    e.place_cursor_at(c.x, c.y);
    EXPECT_EQ(e.cursor(), c.expected);
    EXPECT_FALSE(e.anchor());
  }
  // Presses right of the rectangle or at a NaN x are refused; one on the first line is taken.
  EXPECT_FALSE(e.press(kRect.x1 + 1, 100));
  EXPECT_FALSE(e.press(NAN, 100));
  EXPECT_TRUE(e.press(112, 60));
}

TEST(WysiwygGeometry, SelectionAcrossThreeBlocksHighlightsTheirSelectedParts) {
  Surface s;
  auto e = laid_out("abcd\nefgh\nijkl");
  // Row by row: block 0 from 112 + 2·7 = 126 to its end at 140, block 1 whole, block 2 up to 112 +
  // 7 = 119.
  e.select({0, 2}, {2, 1});
  s.paint(e);
  // Highlights are the accent colour at 0.28 alpha, matched exactly by fills_of.
  const auto highlight = s.theme.accent.multiply_alpha(0.28f);
  EXPECT_EQ(
      s.fills_of(highlight),
      (std::vector<Rect>{{126, 60, 140, 77.5}, {112, 83.5, 140, 101}, {112, 107, 119, 124.5}}));
}

// Without scrolling, text typed past the bottom of the body could not be seen.
TEST(WysiwygGeometry, CaretStaysInViewAndTheWheelScrollsHitsWithThePaint) {
  Surface s;
  auto e = laid_out("");
  // Only 100 px high, so about four 23.5 px blocks fit below the 60 px text top.
  e.set_rect({100, 50, 500, 150});
  for (int i = 0; i < 12; ++i) {
    type(e, "line");
    e.handle_key(key(NamedKey::Enter), {});
    s.paint(e);
    // After every Enter the caret must lie within the rectangle's vertical range, so the editor
    // has to scroll as lines are added.
    const auto caret = e.caret_rect(s.theme);
    ASSERT_TRUE(caret);
    EXPECT_GE(caret->y0, 50);
    EXPECT_LE(caret->y1, 150);
  }
  ASSERT_GT(e.scroll_offset(), 0);
  EXPECT_EQ(e.scroll_offset(), e.max_scroll());

  // The test expects the offset to be clamped to 0 through max_scroll and scroll_by to report
  // whether it moved: past the maximum a further step of 1 reports false.
  EXPECT_TRUE(e.scroll_by(-40));
  EXPECT_FALSE(e.scroll_by(1e9) && e.scroll_by(1));
  EXPECT_TRUE(e.scroll_by(-1e9));
  EXPECT_EQ(e.scroll_offset(), 0);
  // 23.5 is one block pitch: a 17.5 px line plus the 6 px gap.
  e.scroll_by(3 * 23.5);  // three blocks up
  s.paint(e);
  const auto drawn = s.scene.texts();
  ASSERT_FALSE(drawn.empty());
  // Blocks scrolled wholly above the body are not drawn; the third shows its lower part.
  const auto* first_drawn = s.scene.find_text("line");
  ASSERT_NE(first_drawn, nullptr);
  // 60 − 70.5 + 47 = 36.5 is the top of block 2, which ends at 54, inside the body.
  EXPECT_EQ(first_drawn->text.origin.y, 60 - 3 * 23.5 + 2 * 23.5);
  // Hits use the scrolled positions: y 61 falls in block 3, whose top is now at 60.
  e.place_cursor_at(112, 61);
  EXPECT_EQ(e.cursor().block, 3u);
  EXPECT_EQ(e.block_rect(3).y0, 60);
}

// Enter at the start of block 0 shifts every block down by one, so kept layouts must be matched to
// blocks by content, not by their old index.
TEST(WysiwygGeometry, ReusedLayoutsFollowBlocksThatMoved) {
  Surface s;
  auto e = laid_out("alpha\nbeta\ngamma");
  s.paint(e);
  e.set_cursor({0, 0});
  e.handle_key(key(NamedKey::Enter), {});
  type(e, "x");
  s.paint(e);
  ASSERT_EQ(e.placements().size(), e.blocks().size());
  for (std::size_t i = 0; i < e.blocks().size(); ++i)
    EXPECT_EQ(e.placements()[i].layout.text(), e.blocks()[i].text()) << i;
  // Block 1, now "xalpha", sits at the second block's top.
  EXPECT_EQ(e.block_rect(1).y0, 83.5);
}

// Compares each listed field of two recorded ops.
bool same_op(const RecordedOp& a, const RecordedOp& b) {
  return a.kind == b.kind && a.transform == b.transform && a.rect == b.rect &&
         a.radius == b.radius && a.line_width == b.line_width && a.color == b.color &&
         a.icon == b.icon && a.opacity == b.opacity && a.text == b.text;
}

// After each change, the editor that reuses its shaped blocks places and paints every block as an
// editor holding the same document shapes it from nothing.
TEST(WysiwygGeometry, KeptLayoutsMatchAFreshLayoutAfterEveryChange) {
  // A change may alter the editor, the surface's renderer or theme, or both.
  struct Case {
    const char* name;
    std::function<void(WysiwygEditor&, Surface&)> change;
  };
  const Case cases[] = {
      {"typing in the middle", [](WysiwygEditor& e, Surface&) { type(e, "zz"); }},
      {"a block split above the rest",
       [](WysiwygEditor& e, Surface&) {
         e.set_cursor({0, 2});
         e.handle_key(key(NamedKey::Enter), {});
       }},
      {"two blocks joined",
       [](WysiwygEditor& e, Surface&) {
         e.set_cursor({2, 0});
         e.backspace();
       }},
      {"a block removed with its text",
       [](WysiwygEditor& e, Surface&) {
         e.select({1, 0}, {2, 0});
         (void)e.delete_selection();
       }},
      {"bold over a word",
       [](WysiwygEditor& e, Surface&) {
         e.select({0, 0}, {0, 5});
         e.toggle_style(mail::wysiwyg::TextStyle::Bold);
       }},
      {"a heading", [](WysiwygEditor& e, Surface&) { e.set_block_kind(BlockKind::heading(1)); }},
      {"a numbered item",
       [](WysiwygEditor& e, Surface&) { e.set_block_kind(BlockKind::numbered()); }},
      {"a link",
       [](WysiwygEditor& e, Surface&) {
         e.select({2, 0}, {2, 4});
         e.insert_link("https://example.test/");
       }},
      // Equal texts in two blocks share one shaped layout; changing one must not change the other.
      {"one of two equal blocks edited",
       [](WysiwygEditor& e, Surface&) {
         e.set_cursor({3, 0});
         type(e, "q");
       }},
      {"narrower",
       [](WysiwygEditor& e, Surface&) {
         e.set_rect({100, 50, 260, 350});
       }},
      {"larger text",
       [](WysiwygEditor& e, Surface& s) {
         (void)e;
         // Renderer and theme both scale, so every kept layout is shaped at the old size.
         s.text.set_text_scale(1.5f);
         s.theme.text_scale = 1.5f;
       }},
      {"another link colour",
       [](WysiwygEditor& e, Surface& s) {
         e.select({2, 0}, {2, 4});
         e.insert_link("https://example.test/");
         // Painting with the link before the colour changes leaves kept layouts holding the old
         // link colour.
         s.paint(e);
         s.theme.link = zelk_ui::Color::rgb8(200, 10, 10);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface s;
    // The last two blocks hold equal text, for the shared-layout case.
    auto kept = laid_out("alpha beta\ngamma\ndelta\ndelta");
    // The caret in block 1 is where typing and block-kind changes apply.
    kept.set_cursor({1, 3});
    s.paint(kept);
    c.change(kept, s);
    s.paint(kept);
    const std::vector<RecordedOp> kept_ops = s.scene.ops();

    WysiwygEditor fresh;
    // The fresh editor gets the same document, rectangle, focus and selection, so any difference
    // in placements or ops can only come from reused layouts.
    ASSERT_TRUE(fresh.set_html(kept.to_html()).has_value());
    fresh.set_rect(kept.rect());
    fresh.set_focused(true);
    if (kept.anchor()) {
      fresh.select(*kept.anchor(), kept.cursor());
    } else {
      fresh.set_cursor(kept.cursor());
    }
    s.paint(fresh);
    ASSERT_EQ(kept.placements().size(), fresh.placements().size());
    for (std::size_t i = 0; i < kept.placements().size(); ++i) {
      SCOPED_TRACE(i);
      const auto& k = kept.placements()[i];
      const auto& f = fresh.placements()[i];
      EXPECT_EQ(k.layout.text(), f.layout.text());
      EXPECT_EQ(k.top, f.top);
      EXPECT_EQ(k.height, f.height);
      ASSERT_EQ(k.layout.pieces().size(), f.layout.pieces().size());
      for (std::size_t j = 0; j < k.layout.pieces().size(); ++j)
        EXPECT_EQ(k.layout.pieces()[j].layout.width(), f.layout.pieces()[j].layout.width());
      EXPECT_EQ(k.max_width, f.max_width);
      EXPECT_EQ(k.number, f.number);
      EXPECT_TRUE(k.style == f.style);
    }
    const auto& fresh_ops = s.scene.ops();
    ASSERT_EQ(kept_ops.size(), fresh_ops.size());
    for (std::size_t i = 0; i < kept_ops.size(); ++i) {
      EXPECT_TRUE(same_op(kept_ops[i], fresh_ops[i])) << "op " << i;
    }
  }
}

// Writes the editor with a selection over three blocks and its caret, for looking at.
TEST(WysiwygGeometry, PaintsAnEditorWithASelectionToPng) {
  // CairoScene rasterises for real, so this checks pixels, not recorded ops.
  zelk_ui::TestTextRenderer text;
  const auto theme = zelk_ui::Theme::dark();
  WysiwygEditor e;
  e.append_styled_block(BlockKind::heading(1), {{"Launch plan"}});
  e.append_styled_block(
      BlockKind::paragraph(),
      {{"We ship "}, {"on time", true}, {" and "}, {"calmly", false, true}, {"."}});
  e.append_styled_block(BlockKind::bullet(), {{"Docs at the wiki"}});
  e.append_styled_block(BlockKind::bullet(), {{"Build status"}});
  e.append_styled_block(BlockKind::numbered(), {{"Freeze"}});
  e.append_styled_block(BlockKind::numbered(), {{"Tag"}});
  e.append_styled_block(BlockKind::quote(), {{"Ship it when it is ready."}});
  // Bytes 8 to 16 of "Docs at the wiki" are "the wiki".
  e.select({2, 8}, {2, 16});
  e.insert_link("https://wiki.example/");
  e.set_rect({20, 20, 460, 300});
  e.set_focused(true);
  // This selection runs from inside the paragraph into the second bullet, replacing the link
  // selection.
  e.select({1, 8}, {3, 5});
  e.layout(text, theme);

  zelk_ui::CairoScene scene({480, 320}, 1.0);
  scene.clear(theme.panel_background);
  e.paint(scene, zelk_ui::Affine::identity(), text, theme);
  const auto path = std::filesystem::current_path() / "wysiwyg_editor_selection.png";
  ASSERT_TRUE(scene.write_png(path));

  using painted_pixels::pixels_unlike;
  const zelk_ui::Rect window{0, 0, 480, 320};
  const zelk_ui::Rect editor{20, 20, 460, 300};
  // Equal counts mean no pixel outside the editor's rectangle differs from the background.
  EXPECT_EQ(pixels_unlike(scene, window, theme.panel_background),
            pixels_unlike(scene, editor, theme.panel_background))
      << "nothing is painted outside the editor's rectangle";
  for (std::size_t block = 1; block <= 3; ++block) {
    EXPECT_GT(pixels_unlike(scene, e.block_rect(block), theme.panel_background), 0u)
        << "block " << block << " is painted";
  }
  const auto caret = e.caret_rect(theme);
  ASSERT_TRUE(caret) << "a focused editor shows its caret";
  // A half-pixel square at the caret's centre must be exactly the accent colour.
  const double x = (caret->x0 + caret->x1) / 2, y = (caret->y0 + caret->y1) / 2;
  EXPECT_EQ(pixels_unlike(scene, {x, y, x + 0.5, y + 0.5}, theme.accent), 0u)
      << "the caret is drawn in the accent";
}

}  // namespace
