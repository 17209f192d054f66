#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/graphemes.hpp"
#include "base/utf8.hpp"
#include "ui/cairo_scene.hpp"
#include "ui/cut_layouts.hpp"
#include "ui/pango_support.hpp"
#include "ui/pango_text.hpp"
#include "ui/shaped_layouts.hpp"
#include "ui/test_text.hpp"
#include "ui/theme.hpp"

namespace zelk_ui {
namespace {

// The message list's metrics, computed the way the list pane computes them.
struct ListMetrics {
  double row_height;
  double header_height;
  double line2_top;
  double star_centre_y;
};

ListMetrics list_metrics(TextRenderer& text, const Theme& theme) {
  const double p = theme.row_padding, g = theme.line_gap, c = theme.control_padding,
               s = theme.text_scale;
  const double h1 = text.line_height(13.5f, 3), h2 = text.line_height(12.5f, 2),
               h3 = text.line_height(11.5f, 0);
  const double line2_top = p + h1 + g, line3_top = line2_top + h2 + g;
  const double row = std::max(std::ceil(2 * p + 2 * 17 * std::max(s, 1.0)),
                              std::max(std::ceil(line3_top + h3 + p), 78.0));
  const double control = std::max(2 * c + text.line_height(13.0f, 0), 32.0);
  return {row, std::max(control + 24, 56.0), line2_top, line3_top + h3 / 2};
}

TEST(TestTextRenderer, ReproducesTheListMetricsOfTheDarkTheme) {
  TestTextRenderer text;
  const auto m = list_metrics(text, Theme::dark());
  EXPECT_EQ(m.row_height, 79.0);
  EXPECT_EQ(m.header_height, 56.0);
  EXPECT_EQ(m.line2_top, 32.875);
  EXPECT_EQ(m.star_centre_y, 59.6875);
  EXPECT_EQ(text.line_height(13.5f, 3), 16.875);
}

TEST(TestTextRenderer, ElidesWrapsAndHitTestsByCharacters) {
  TestTextRenderer text;
  // 10 px text advances 5 px a character at weight 0.
  struct Case {
    const char* name;
    std::string input;
    float width;
    std::string expected;
  };
  const Case cases[] = {
      {"fits unchanged", "abcd", 20, "abcd"},
      {"cut with ellipsis", "abcdef", 20, "abc…"},
      {"counts characters not bytes", "äöüßéè", 20, "äöü…"},
      {"nothing fits", "abc", 4, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text.elide_to_width(c.input, 10, c.width), c.expected) << c.name;

  auto wrapped = text.layout_text("aaa bbb ccc", 10, 0, 30.0);
  EXPECT_EQ(wrapped->line_count(), 3u);
  EXPECT_EQ(wrapped->size().height, 3 * 12.5);
  // Every caret position maps back to its own offset.
  auto line = text.layout_text("ağ日x", 10, 0);
  for (std::size_t i = 0; i <= line->char_count(); ++i) {
    const Caret c = line->caret_at_char(i);
    EXPECT_EQ(line->hit_char(Point{c.x, c.y + 1}), i) << i;
  }
  EXPECT_EQ(line->selection_rects(1, 3), (std::vector<Rect>{{5, 0, 15, 12.5}}));
}

TEST(PangoTextRenderer, MeasuresElidesAndRoundTripsCaretsOnMixedScripts) {
  PangoTextRenderer text;
  const auto regular = text.measure_weighted("Hello world", 14, 0);
  const auto bold = text.measure_weighted("Hello world", 14, 3);
  EXPECT_GT(regular.width, 40);
  EXPECT_GT(bold.width, regular.width);
  EXPECT_GT(text.line_height(14), 14);
  EXPECT_NEAR(text.line_height(28), 2 * text.line_height(14), 2.0);

  const std::string mixed = "Grüße — שלום עולם 日本語のテキスト and more text";
  for (float width : {60.0f, 120.0f, 200.0f}) {
    const std::string cut = text.elide_to_width_weighted(mixed, 13, width, 2);
    EXPECT_TRUE(base::utf8::is_valid(cut));
    EXPECT_TRUE(cut.ends_with("…")) << width;
    EXPECT_LE(text.measure_weighted(cut, 13, 2).width, width);
  }
  EXPECT_EQ(text.elide_to_width("short", 13, 500), "short");

  // Carets and hits agree on every character boundary of a left-to-right line with other scripts.
  const std::string line = "Mail 日本語 über";
  // Right-to-left text keeps caret and hit in agreement inside its own run.
  auto hebrew = text.layout_text("שלום עולם", 16, 0);
  for (std::size_t i = 1; i < hebrew->char_count(); ++i) {
    const Caret c = hebrew->caret_at_char(i);
    EXPECT_EQ(hebrew->hit_char(Point{c.x - 0.01, c.y + c.height / 2}), i) << "rtl " << i;
  }
  auto layout = text.layout_text(line, 16, 0);
  ASSERT_EQ(layout->char_count(), base::utf8::count(line));
  for (std::size_t i = 0; i <= layout->char_count(); ++i) {
    const Caret c = layout->caret_at_char(i);
    EXPECT_EQ(layout->hit_char(Point{c.x + 0.01, c.y + c.height / 2}), i) << i;
  }
  // A point past the end gives the end; before the start gives 0.
  EXPECT_EQ(layout->hit_char(Point{10'000, 5}), layout->char_count());
  EXPECT_EQ(layout->hit_char(Point{-5, 5}), 0u);
  // Points no window holds (a script's pointer, a drag far outside) still land at either end.
  struct FarCase {
    const char* name;
    Point point;
    std::size_t expected;
  };
  const FarCase far[] = {
      {"far right", Point{1e12, 5}, layout->char_count()},
      {"far left", Point{-1e12, 5}, 0},
      {"far below and right", Point{1e300, 1e300}, layout->char_count()},
  };
  for (const auto& c : far) EXPECT_EQ(layout->hit_char(c.point), c.expected) << c.name;
  // An unbounded wrap width is no wrapping at all.
  auto unbounded =
      text.layout_text("one two three", 14, 0, std::numeric_limits<double>::infinity());
  EXPECT_EQ(unbounded->line_count(), 1u);

  auto wrapped = text.layout_text("one two three four five six seven", 14, 0, 80.0);
  EXPECT_GT(wrapped->line_count(), 2u);
  EXPECT_LE(wrapped->size().width, 80.0 + 0.5);
  const auto rects = wrapped->selection_rects(0, wrapped->char_count());
  EXPECT_EQ(rects.size(), wrapped->line_count());
}

// The cut found by shaping every candidate of the search on its own, as a reference.
std::string elide_by_shaping_every_candidate(TextRenderer& text, std::string_view input, float size,
                                             float max_width, int weight) {
  const std::string clean = base::utf8::repair(input);
  if (text.measure_weighted(clean, size, weight).width <= max_width) return clean;
  if (text.measure_weighted("…", size, weight).width > max_width) return {};
  std::size_t lo = 0, hi = base::utf8::count(clean);
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    const std::string candidate = std::string(base::utf8::take(clean, mid)) + "…";
    if (text.measure_weighted(candidate, size, weight).width <= max_width) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  std::string out(base::utf8::take(clean, lo));
  // Back to the start of a grapheme cluster the cut falls in.
  const std::size_t start = base::unicode::previous_grapheme_boundary(clean, out.size());
  if (out.size() < clean.size() &&
      base::unicode::next_grapheme_boundary(clean, start) != out.size())
    out.resize(start);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out + "…";
}

TEST(PangoTextRenderer, ElidesToTheSameCutAsShapingEveryCandidate) {
  PangoTextRenderer text;
  std::string long_line;
  while (base::utf8::count(long_line) < 700) long_line += "Quarterly budget review, café AVA To ";
  // Narrow letters, so that the first characters shaped may not reach the limit.
  std::string narrow_line;
  while (base::utf8::count(narrow_line) < 600) narrow_line += "il1.,:;| ";
  const std::string texts[] = {
      "Hello world, this is a subject line that will not fit",
      "AVAVAVAVAVAVAVAVAV To Ty Yo WAWAWA ffi fl kerning pairs",
      "Grüße — שלום עולם 日本語のテキスト and more text",
      "مرحبا بالعالم هذا نص عربي طويل للاختبار",
      "नमस्ते दुनिया क्षत्रिय स्त्री",
      "e\u0301e\u0301e\u0301 combining marks a\u0308o\u0308u\u0308 and tails",
      "two\nlines of text that wrap by line feed",
      "trailing blanks          cut here",
      "日本語のテキストを表示する長い件名です、幅に合わせて切ります",
      "fits",
      "",
      long_line,
      narrow_line,
  };
  // Each text is cut to widths met for the first time and to widths met before, narrower and
  // wider, as a window edge dragged back and forth cuts them.
  for (const std::string& input : texts) {
    for (const int weight : {0, 3}) {
      for (float width = 4; width < 420; width += 3.7f) {
        EXPECT_EQ(text.elide_to_width_weighted(input, 12.5f, width, weight),
                  elide_by_shaping_every_candidate(text, input, 12.5f, width, weight))
            << input.substr(0, 40) << " at " << width << " weight " << weight;
      }
      for (float width = 421; width >= 0; width -= 5.3f) {
        EXPECT_EQ(text.elide_to_width_weighted(input, 12.5f, width, weight),
                  elide_by_shaping_every_candidate(text, input, 12.5f, width, weight))
            << input.substr(0, 40) << " at " << width << " weight " << weight;
      }
      // Nothing shows at no width, not even the ellipsis.
      EXPECT_EQ(text.elide_to_width_weighted(input, 12.5f, 0, weight), "");
    }
  }
  // An emoji sequence joined into one glyph is narrower than its first pieces, so no search by
  // halving meets the cut that shaping every candidate finds there; the cut still fits, and a
  // renderer that cut the text to other widths before finds the one a new renderer finds.
  const std::string emoji =
      "family \U0001F469\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466 flag "
      "\U0001F3F3\uFE0F\u200D\U0001F308 thumbs \U0001F44D\U0001F3FD and \U0001F1EF\U0001F1F5";
  for (float width = 421; width >= 0; width -= 2.9f) {
    const std::string cut = text.elide_to_width_weighted(emoji, 12.5f, width, 0);
    PangoTextRenderer fresh;
    EXPECT_EQ(cut, fresh.elide_to_width_weighted(emoji, 12.5f, width, 0)) << width;
    EXPECT_LE(text.measure_weighted(cut, 12.5f, 0).width, width);
    EXPECT_TRUE(cut.empty() || cut == emoji ||
                (cut.ends_with("…") && emoji.starts_with(cut.substr(0, cut.size() - 3))))
        << cut;
    // No emoji is cut into another: the cut falls between whole characters as a reader sees them.
    if (cut.size() > 3 && cut.ends_with("…")) {
      const std::size_t kept = cut.size() - 3;
      EXPECT_EQ(base::unicode::next_grapheme_boundary(
                    emoji, base::unicode::previous_grapheme_boundary(emoji, kept)),
                kept)
          << cut << " at " << width;
    }
  }
  // A larger text scale shapes larger glyphs; the cut follows them.
  text.set_text_scale(1.5f);
  for (float width = 30; width < 300; width += 11) {
    EXPECT_EQ(text.elide_to_width_weighted(long_line, 11.5f, width, 0),
              elide_by_shaping_every_candidate(text, long_line, 11.5f, width, 0));
  }
}

TEST(PangoTextRenderer, RepairsInvalidUtf8InsteadOfFailing) {
  PangoTextRenderer text;
  const std::string bad = "ok\xff\xfe bytes";
  EXPECT_GT(text.measure(bad, 12).width, 0);
  EXPECT_TRUE(base::utf8::is_valid(text.elide_to_width(bad, 12, 30)));
}

// A text measured or cut while a frame is painted is shaped where the scene finds it to draw it,
// and comes out as the renderer gives it on its own, at any device scale and text scale.
TEST(PangoTextRenderer, MeasuresAndCutsForTheSceneItPaintsOnAsOnItsOwn) {
  const std::string paragraphs[] = {
      "The quarterly figures are attached; let me know before Friday whether the totals match.",
      "Mixed: שלום עולם and مرحبا بالعالم inside a latin sentence, then 日本語のテキスト too.",
      "Emoji 👩‍👩‍👧‍👦 and 🏳️‍🌈 wrap with their words, e\xcc\x81 keeps "
      "its "
      "accent.",
      "AVAVAV To Ty Yo WAWAWA ffi fl kerning pairs and ligatures",
  };
  // Drawn on a frame of `scene`, the text is not shaped again.
  const auto drawn_as_shaped = [](CairoScene& scene, PangoTextRenderer& text,
                                  const std::string& what, std::optional<double> wrap) {
    const std::size_t shaped = scene.shaped_layouts().text_bytes();
    scene.begin_frame();
    text.draw_text_weighted(scene, Affine::identity(), what, {4, 4}, 13, 1, Colors::white(), wrap);
    scene.end_frame();
    return scene.shaped_layouts().text_bytes() == shaped;
  };
  for (const double scale : {1.0, 2.0}) {
    for (const float text_scale : {1.0f, 1.5f}) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << ", text scale " << text_scale);
      CairoScene scene(Size{400, 300}, scale);
      PangoTextRenderer alone, painting;
      alone.set_text_scale(text_scale);
      painting.set_text_scale(text_scale);
      painting.paint_on(&scene);
      for (const std::string& text : paragraphs) {
        for (const float width : {0.0f, 9.5f, 61.0f, 140.25f, 333.0f, 2000.0f}) {
          const std::string cut = painting.elide_to_width_weighted(text, 13, width, 1);
          EXPECT_EQ(cut, alone.elide_to_width_weighted(text, 13, width, 1)) << width;
          // A text that fits whole was shaped for the scene when it was measured to be cut.
          if (cut == text) {
            EXPECT_TRUE(drawn_as_shaped(scene, painting, cut, std::nullopt));
          }
        }
        for (const std::optional<double> wrap : {std::optional<double>(), std::optional(80.0),
                                                 std::optional(213.5), std::optional(640.0)}) {
          const std::size_t held = scene.shaped_layouts().text_bytes();
          EXPECT_EQ(painting.measure_weighted(text, 13, 1, wrap),
                    alone.measure_weighted(text, 13, 1, wrap));
          // The one line was shaped there already, to be cut.
          if (wrap) {
            EXPECT_GT(scene.shaped_layouts().text_bytes(), held);
          }
          EXPECT_TRUE(drawn_as_shaped(scene, painting, text, wrap));
        }
      }
      // Once the paint is over, the scene is left alone.
      painting.paint_on(nullptr);
      const std::size_t held = scene.shaped_layouts().text_bytes();
      (void)painting.measure_weighted("Measured after the frame", 13, 0, 120.0);
      (void)painting.measure_weighted("Measured after the frame", 13, 0);
      (void)painting.elide_to_width_weighted("Cut after the frame to a width", 13, 50, 0);
      EXPECT_EQ(scene.shaped_layouts().text_bytes(), held);
    }
  }
}

// A renderer built on a worker and handed to the UI thread: the scenes that thread makes once it
// takes the renderer set their text in the renderer's fonts, instead of opening each font again in
// a font map of their own.
TEST(PangoTextRenderer, HandedToAnotherThreadHasItsScenesSetTextInItsFonts) {
  PangoFontMap* worker_fonts = nullptr;
  std::unique_ptr<PangoTextRenderer> text;
  std::thread([&] {
    worker_fonts = pango_cairo_font_map_get_default();
    text = std::make_unique<PangoTextRenderer>();
    (void)text->measure_weighted("Ag", 13, 0);
  }).join();
  TextRun run;
  run.spans.push_back(TextSpan::plain("Ag"));
  run.size = 13;
  const auto fonts_of = [&](CairoScene& scene) {
    return pango_context_get_font_map(
        pango_layout_get_context(scene.shaped_layouts().get(run).layout));
  };
  CairoScene before(Size{64, 32}, 1.0);
  EXPECT_NE(fonts_of(before), worker_fonts);
  text->use_on_this_thread();
  CairoScene after(Size{64, 32}, 1.0);
  EXPECT_EQ(fonts_of(after), worker_fonts);
}

}  // namespace
}  // namespace zelk_ui

// Each key typed into a long paragraph makes a new text of the paragraph's whole length for the
// scene to draw: the shaped layouts it keeps stay within their text budget however long the typing.
TEST(ShapedLayouts, KeepNoMoreTextThanTheirBudgetWhileALongParagraphIsTyped) {
  using zelk_ui::pango_support::ShapedLayouts;
  const auto context = zelk_ui::pango_support::make_context();
  ShapedLayouts layouts(context.get());
  std::string paragraph;
  for (int i = 0; i < 8'000; ++i) paragraph += "word ";
  for (int key = 0; key < 60; ++key) {
    paragraph += 'x';
    zelk_ui::TextRun run;
    run.spans = {zelk_ui::TextSpan::plain(paragraph)};
    const ShapedLayouts::Shaped shaped = layouts.get(run);
    ASSERT_NE(shaped.layout, nullptr);
    EXPECT_EQ(*shaped.text, paragraph);
    EXPECT_LE(layouts.text_bytes(), ShapedLayouts::kMaxTextBytes);
  }
  // A text drawn again on the next frame is still the one kept.
  zelk_ui::TextRun again;
  again.spans = {zelk_ui::TextSpan::plain(paragraph)};
  const std::size_t kept = layouts.text_bytes();
  (void)layouts.get(again);
  EXPECT_EQ(layouts.text_bytes(), kept);
}

// A window edge dragged over new widths wraps the reader's paragraphs anew on every frame, while
// the list's texts stay the same: those drawn on every frame stay shaped however many new ones fill
// the cache, which still keeps within its bounds.
TEST(ShapedLayouts, KeepTheTextsDrawnOnEveryFrameWhileNewOnesFillThem) {
  using zelk_ui::pango_support::ShapedLayouts;
  const auto context = zelk_ui::pango_support::make_context();
  ShapedLayouts layouts(context.get());
  const auto run_of = [](std::string text, std::optional<double> wrap = std::nullopt) {
    zelk_ui::TextRun run;
    run.spans = {zelk_ui::TextSpan::plain(std::move(text))};
    run.wrap_width = wrap;
    return run;
  };
  const zelk_ui::TextRun row = run_of("Quarterly figures, as promised");
  PangoLayout* kept = layouts.get(row).layout;
  gpointer alive = kept;
  g_object_add_weak_pointer(G_OBJECT(kept), &alive);
  std::string paragraph;
  for (int i = 0; i < 600; ++i) paragraph += "word ";
  for (int frame = 0; frame < 3 * static_cast<int>(ShapedLayouts::kMaxEntries); ++frame) {
    (void)layouts.get(run_of(paragraph, 200.0 + frame / 4.0));
    EXPECT_EQ(layouts.get(row).layout, kept);
    EXPECT_LE(layouts.text_bytes(), ShapedLayouts::kMaxTextBytes);
  }
  EXPECT_NE(alive, nullptr) << "the row's layout was shaped again";
  if (alive != nullptr) g_object_remove_weak_pointer(G_OBJECT(kept), &alive);
}

// A window dragged over a long list cuts ever new texts: the cuts kept for them stay within their
// budget, and a text cut again is not shaped again.
TEST(CutLayouts, KeepNoMoreThanTheirBudgetWhileNewTextsAreCut) {
  using zelk_ui::pango_support::CutLayouts;
  const auto context = zelk_ui::pango_support::make_context();
  CutLayouts cuts(context.get());
  std::string line;
  for (int i = 0; i < 400; ++i) line += "word ";
  const auto run_of = [](std::string text) {
    zelk_ui::TextRun run;
    run.spans = {zelk_ui::TextSpan::plain(std::move(text))};
    return run;
  };
  bool fresh = false;
  for (int i = 0; i < 300; ++i) {
    const CutLayouts::Cut& cut = cuts.get(run_of(line + std::to_string(i)), fresh);
    EXPECT_TRUE(fresh);
    EXPECT_TRUE(cut.one_line);
    EXPECT_LE(cuts.bytes(), CutLayouts::kMaxBytes);
  }
  const std::size_t kept = cuts.bytes();
  (void)cuts.get(run_of(line + "299"), fresh);
  EXPECT_FALSE(fresh);
  EXPECT_EQ(cuts.bytes(), kept);
}
