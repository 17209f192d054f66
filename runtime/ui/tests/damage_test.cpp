#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

#include "ui/cairo_scene.hpp"
#include "ui/damage_grid.hpp"
#include "ui/icons.hpp"
#include "ui/theme.hpp"

namespace zelk_ui {
namespace {

TEST(DamageGrid, DamagesTheTilesWhosePaintingChanged) {
  constexpr int T = DamageGrid::kTile;
  DamageGrid grid;
  const auto frame = [&](std::uint64_t row_hash, int width) {
    grid.begin(width, 3 * T + 5);
    grid.add({0, 0, width, 3 * T + 5}, 1);                 // the background
    grid.add({T + 3, T + 3, 2 * T + 3, T + 9}, row_hash);  // one row over two columns
    grid.finish();
  };
  frame(7, 4 * T);
  EXPECT_EQ(grid.damaged_boxes(), (std::vector<PixelBox>{{0, 0, 4 * T, 3 * T + 5}}))
      << "the first frame is painted whole";
  frame(7, 4 * T);
  EXPECT_FALSE(grid.any_damage());
  EXPECT_TRUE(grid.damaged_boxes().empty());
  frame(8, 4 * T);
  EXPECT_EQ(grid.damaged_boxes(), (std::vector<PixelBox>{{T, T, 3 * T, 2 * T}}));
  EXPECT_TRUE(grid.touches_damage({2 * T + 1, T, 2 * T + 2, T + 1}));
  EXPECT_FALSE(grid.touches_damage({0, 0, T, T}));
  frame(8, 4 * T - 1);
  EXPECT_EQ(grid.damaged_boxes(), (std::vector<PixelBox>{{0, 0, 4 * T - 1, 3 * T + 5}}))
      << "a new size is painted whole";
  frame(8, 4 * T - 1);
  grid.forget();
  frame(8, 4 * T - 1);
  EXPECT_EQ(grid.damaged_boxes(), (std::vector<PixelBox>{{0, 0, 4 * T - 1, 3 * T + 5}}))
      << "pixels changed outside the frames";
}

TEST(DamageGrid, CoversCallsPaintedWholeWithNothingButThem) {
  struct Case {
    const char* name;
    std::vector<PixelBox> region;
    std::vector<PixelBox> whole;
    std::size_t area;  // of the region after
  };
  const Case cases[] = {
      {"nothing to hold", {{0, 0, 32, 32}}, {{40, 0, 50, 10}}, 32 * 32},
      {"a call across the edge", {{0, 0, 32, 32}}, {{20, 20, 50, 40}}, 32 * 32 + 30 * 20 - 12 * 12},
      {"a chain of calls",
       {{0, 0, 32, 32}},
       {{60, 0, 70, 10}, {20, 0, 62, 5}},
       32 * 32 + 30 * 5 + 90},
      {"a call inside", {{0, 0, 32, 32}}, {{4, 4, 8, 8}}, 32 * 32},
      // The bounding box of the rectangle and the call would take in the column below the call.
      {"a call beside a tall rectangle",
       {{0, 0, 32, 800}},
       {{20, 10, 200, 40}},
       32 * 800 + 168 * 30},
      {"an L stays an L",
       {{0, 0, 96, 32}, {0, 32, 32, 96}},
       {{20, 20, 40, 40}},
       96 * 32 + 32 * 64 + 64},
      {"two rectangles joined by a call",
       {{0, 0, 32, 32}, {64, 0, 96, 32}},
       {{30, 10, 66, 20}},
       2 * 32 * 32 + 32 * 10},
  };
  const auto area = [](const std::vector<PixelBox>& rects) {
    std::size_t n = 0;
    for (const PixelBox& r : rects) n += static_cast<std::size_t>((r.x1 - r.x0) * (r.y1 - r.y0));
    return n;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PixelBox> region = c.region;
    cover_whole(region, c.whole);
    EXPECT_EQ(area(region), c.area);
    // What painting relies on: no pixel twice, the damage kept, and no call cut by the edge.
    for (std::size_t i = 0; i < region.size(); ++i) {
      for (std::size_t j = i + 1; j < region.size(); ++j) {
        EXPECT_TRUE(region[i].intersect(region[j]).is_empty()) << i << " and " << j << " overlap";
      }
    }
    for (const PixelBox& damaged : c.region) EXPECT_TRUE(covers(region, damaged));
    for (const PixelBox& box : c.whole) {
      const bool apart = std::ranges::all_of(
          region, [&](const PixelBox& r) { return r.intersect(box).is_empty(); });
      EXPECT_TRUE(apart || covers(region, box));
    }
  }
}

// Frames over a list-like window: each paints everything, and the kept scene paints again only
// the tiles that changed. Its pixels must match a scene that painted the same frame fresh.
TEST(CairoScene, FramesPaintedOnlyWhereTheyChangedLookAsPaintedFresh) {
  struct Frame {
    const char* name;
    int selected = 1;
    bool starred = false;
    std::string subject = "Coffee before the 3 o'clock?";
    double card_y = 60;
    float layer_opacity = 1.0f;
    bool drawn_outside = false;    // something is painted straight onto the kept scene before it
    Rect panel{162, 0, 240, 160};  // under the card; a window resized moves its edges
  };
  const Frame frames[] = {
      {"first"},
      {"the same again"},
      {"another row selected", 2},
      {"a star", 2, true},
      {"a new subject", 2, true, "Lunch on Friday?"},
      {"the card moved", 2, true, "Lunch on Friday?", 75.5},
      {"a translucent layer", 2, true, "Lunch on Friday?", 75.5, 0.5f},
      {"painted outside a frame", 2, true, "Lunch on Friday?", 75.5, 0.5f, true},
      {"the panel narrower", 2, true, "Lunch on Friday?", 75.5, 0.5f, false, {162, 0, 236.5, 160}},
      {"the panel shorter",
       2,
       true,
       "Lunch on Friday?",
       75.5,
       0.5f,
       false,
       {162, 9.25, 236.5, 160}},
      {"back to the first", 1},
  };
  const Theme theme = Theme::dark();
  const auto paint = [&](CairoScene& scene, const Frame& f) {
    scene.begin_frame();
    scene.fill_rect(Affine::identity(), {0, 0, 240, 160}, theme.list_background);
    {
      // The rows scroll under a plain clip on whole pixels, with a translucent hover under the
      // text, a round badge in its own layer, and icons a fraction of a pixel off the grid.
      SceneLayer list(scene, Affine::identity(), {0, 0, 160, 112});
      for (int row = 0; row < 4; ++row) {
        const Affine t = Affine::translate(0, 8 + row * 24.5);
        if (row == f.selected) scene.fill_round_rect(t, {4, 0, 150, 22}, 6, theme.accent);
        if (row == f.selected + 1)
          scene.fill_rect(t, {4, 0, 150, 22}, theme.accent.multiply_alpha(0.3f));
        TextRun run;
        run.spans.push_back(TextSpan::plain(row == 3 ? f.subject : "Row " + std::to_string(row)));
        run.origin = {10, 2};
        run.size = 13;
        run.color = Colors::white();
        scene.draw_text(t, run);
        if (row == f.selected) {
          SceneLayer badge(scene, t, {100, 2, 118, 20}, 9);
          scene.fill_rect(t, {100, 2, 118, 20}, theme.highlight);
          scene.fill_circle(t, {109, 11}, 4, Colors::white());
        }
        scene.draw_icon(t, row == 2 && f.starred ? icon::StarFilled : icon::Star, {128, 3, 144, 19},
                        theme.icon_secondary);
      }
    }
    scene.fill_rect(Affine::identity(), f.panel, theme.panel_background);
    scene.stroke_line(Affine::identity(), {160, 0}, {160, 160}, 1, theme.accent);
    scene.stroke_round_rect(Affine::identity(), {4, 120, 150, 150}, 8, 1, theme.border);
    {
      // A toast: its shadow reaches past the layer it fades in.
      SceneLayer toast(scene, Affine::identity(), {20, 118, 120, 158}, 0, f.layer_opacity);
      scene.fill_shadow(Affine::identity(), {30, 124, 110, 150}, 13, theme.popover_shadow);
      scene.fill_round_rect(Affine::identity(), {30, 124, 110, 150}, 13, theme.accent);
    }
    scene.fill_shadow(Affine::identity(), {170, f.card_y, 230, f.card_y + 40}, 8,
                      theme.sheet_shadow);
    {
      SceneLayer layer(scene, Affine::identity(), {170, f.card_y, 230, f.card_y + 40}, 8,
                       f.layer_opacity);
      scene.fill_rect(Affine::identity(), {170, f.card_y, 230, f.card_y + 40}, theme.accent);
      scene.fill_circle(Affine::identity(), {185, f.card_y + 20}, 9, Colors::white());
      scene.stroke_circle(Affine::identity(), {215, f.card_y + 20}, 7, 1.5, Colors::black());
    }
    Image image;
    image.width = 4;
    image.height = 4;
    image.pixels.assign(16, f.starred ? 0xff20c040u : 0xffc04020u);
    scene.draw_image(Affine::identity(), image, Affine::translate(200, 130) * Affine::scale(5));
    scene.end_frame();
  };
  const auto pixels = [](CairoScene& scene) {
    const auto p = scene.pixels();
    return std::vector<std::uint8_t>(p.begin(), p.end());
  };
  for (const double scale : {1.0, 1.5, 2.0}) {
    CairoScene kept(Size{240, 160}, scale);
    for (const Frame& f : frames) {
      SCOPED_TRACE(testing::Message() << f.name << " at scale " << scale);
      if (f.drawn_outside) kept.fill_rect(Affine::identity(), {0, 0, 240, 160}, Colors::black());
      paint(kept, f);
      CairoScene fresh(Size{240, 160}, scale);
      paint(fresh, f);
      EXPECT_EQ(pixels(kept), pixels(fresh));
      if (&f == &frames[1]) {
        EXPECT_EQ(kept.repainted_pixels(), 0u);
      }
      if (&f == &frames[3]) {
        EXPECT_GT(kept.repainted_pixels(), 0u);
        EXPECT_LT(kept.repainted_pixels(), static_cast<std::size_t>(kept.pixel_width()) *
                                               static_cast<std::size_t>(kept.pixel_height()));
      }
    }
  }
}

// A panel resized over a kept background: only the tiles near an edge that moved are painted again,
// and they come out as painted fresh. Cairo places a rectangle's far edge from its near one, so a
// moved near edge damages the far edge's tiles too.
TEST(CairoScene, ARectangleResizedDamagesOnlyTheTilesNearItsEdges) {
  constexpr int T = DamageGrid::kTile;
  struct Case {
    const char* name;
    Rect before;
    Rect after;
    std::size_t repainted;
  };
  // Tiles of T x T over a surface 8 tiles wide and 3 high; an edge on a tile's border is near the
  // tiles on both sides.
  const Case cases[] = {
      {"the far edge in", {3, 0, 250, 64}, {3, 0, 247.5, 64}, 3 * T * T},
      {"the near edge in", {3, 0, 250, 64}, {5, 0, 250, 64}, 6 * T * T},
      {"the bottom edge up", {3, 0, 250, 64}, {3, 0, 250, 54.75}, 16 * T * T},
      {"unchanged", {3, 0, 250, 64}, {3, 0, 250, 64}, 0},
  };
  const Theme theme = Theme::dark();
  const auto paint = [&](CairoScene& scene, const Rect& panel) {
    scene.begin_frame();
    scene.fill_rect(Affine::identity(), {0, 0, 8 * T, 3 * T}, theme.list_background);
    scene.fill_rect(Affine::identity(), panel, theme.panel_background);
    scene.end_frame();
  };
  const auto pixels = [](CairoScene& scene) {
    const auto p = scene.pixels();
    return std::vector<std::uint8_t>(p.begin(), p.end());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CairoScene kept(Size{8 * T, 3 * T}, 1.0);
    paint(kept, c.before);
    paint(kept, c.after);
    EXPECT_EQ(kept.repainted_pixels(), c.repainted);
    CairoScene fresh(Size{8 * T, 3 * T}, 1.0);
    paint(fresh, c.after);
    EXPECT_EQ(pixels(kept), pixels(fresh));
  }
}

// A window's frames are painted on its own pixels: a scene moved there between frames carries what
// it painted, leaves the rows' padding alone and goes on painting only what changed, and each frame
// tells the rectangles it painted, so that the window sends only those to the screen.
TEST(CairoScene, MovedOntoAWindowsPixelsPaintsThereOnlyWhatChanged) {
  constexpr int T = DamageGrid::kTile;
  constexpr int kWidth = 4 * T, kHeight = 3 * T;
  constexpr int kStride = kWidth * 4 + 16;  // a window's rows may be padded
  constexpr std::uint8_t kPadding = 0xab;
  const Theme theme = Theme::dark();
  const auto paint = [&](CairoScene& scene, const Rect& panel) {
    scene.begin_frame();
    scene.fill_rect(Affine::identity(), {0, 0, kWidth, kHeight}, theme.list_background);
    scene.fill_rect(Affine::identity(), panel, theme.panel_background);
    scene.end_frame();
  };
  const auto rows = [](const std::uint8_t* data, int stride) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < kHeight; ++y)
      out.insert(out.end(), data + y * stride, data + y * stride + kWidth * 4);
    return out;
  };
  const auto fresh_rows = [&](const Rect& panel) {
    const auto fresh = CairoScene::of_pixels({kWidth, kHeight}, 1.0);
    paint(*fresh, panel);
    return rows(fresh->pixels().data(), fresh->stride());
  };
  const auto area = [](const std::vector<PixelBox>& boxes) {
    std::size_t sum = 0;
    for (const PixelBox& b : boxes)
      sum += static_cast<std::size_t>(b.x1 - b.x0) * static_cast<std::size_t>(b.y1 - b.y0);
    return sum;
  };
  const std::vector<PixelBox> whole = {{0, 0, kWidth, kHeight}};
  const Rect first{8, 8, 40, 40}, second{70, 50, 100, 80};

  const auto kept = CairoScene::of_pixels({kWidth, kHeight}, 1.0);
  paint(*kept, first);
  EXPECT_EQ(kept->take_painted(), whole) << "a new scene's first frame is painted whole";
  std::vector<std::uint8_t> window(static_cast<std::size_t>(kStride) * kHeight, kPadding);
  kept->move_to(window, kStride);
  EXPECT_EQ(rows(window.data(), kStride), fresh_rows(first));
  EXPECT_TRUE(kept->take_painted().empty());
  paint(*kept, second);
  const std::vector<PixelBox> painted = kept->take_painted();
  EXPECT_EQ(area(painted), kept->repainted_pixels());
  EXPECT_GT(area(painted), 0u);
  EXPECT_LT(area(painted), area(whole));
  EXPECT_EQ(rows(window.data(), kStride), fresh_rows(second));
  std::size_t padding_changed = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = kWidth * 4; x < kStride; ++x)
      padding_changed += window[static_cast<std::size_t>(y * kStride + x)] != kPadding ? 1u : 0u;
  EXPECT_EQ(padding_changed, 0u);
  kept->fill_rect(Affine::identity(), first, theme.panel_background);
  EXPECT_EQ(kept->take_painted(), whole) << "a call outside the frames may paint anywhere";

  std::vector<std::uint8_t> other(static_cast<std::size_t>(kStride) * kHeight, kPadding);
  const auto made_there = CairoScene::on_memory(other, kStride, {kWidth, kHeight}, 1.0);
  paint(*made_there, second);
  EXPECT_EQ(made_there->take_painted(), whole);
  EXPECT_EQ(rows(other.data(), kStride), fresh_rows(second));
}

// A window's surface is made anew at each size. The scene goes on there without shaping its texts
// again, and paints the new size whole, as a scene made at that size would, whether it painted on
// an image of its own or on the window's memory.
TEST(CairoScene, ResizedKeepsItsShapedTextsAndPaintsTheNewSizeWhole) {
  constexpr int T = DamageGrid::kTile;
  const Theme theme = Theme::dark();
  TextRun run;
  run.spans.push_back(TextSpan::plain("Quarterly report, draft 3"));
  run.origin = {10, 12};
  run.size = 13;
  run.color = Colors::white();
  const auto paint = [&](CairoScene& scene) {
    scene.begin_frame();
    scene.fill_rect(Affine::identity(), {0, 0, 8 * T, 4 * T}, theme.list_background);
    scene.fill_round_rect(Affine::identity(), {6, 6, 150, 40}, 6, theme.accent);
    scene.draw_text(Affine::identity(), run);
    scene.draw_icon(Affine::identity(), icon::Star, {160, 12, 176, 28}, theme.icon_secondary);
    scene.end_frame();
  };
  const auto rows = [](std::span<const std::uint8_t> data, int stride, PixelSize size) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < size.height; ++y) {
      const auto* row =
          data.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
      out.insert(out.end(), row, row + size.width * 4);
    }
    return out;
  };
  struct Case {
    const char* name;
    bool on_memory;
    PixelSize to;
  };
  const Case cases[] = {
      {"an image of its own, wider", false, {6 * T + 7, 2 * T}},
      {"an image of its own, smaller", false, {2 * T + 3, T + 5}},
      {"the window's memory, wider", true, {6 * T + 7, 2 * T}},
      {"the window's memory, taller", true, {3 * T, 4 * T + 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto scene = CairoScene::of_pixels({4 * T, 3 * T}, 1.0);
    paint(*scene);
    (void)scene->take_painted();
    PangoLayout* const shaped = scene->shaped_layouts().get(run).layout;
    std::vector<std::uint8_t> window;
    const int stride = c.to.width * 4 + 8;
    if (c.on_memory) {
      window.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(c.to.height), 0);
      scene->resize(c.to, window, stride);
    } else {
      scene->resize(c.to);
    }
    EXPECT_EQ(scene->shaped_layouts().get(run).layout, shaped);
    paint(*scene);
    const std::vector<PixelBox> whole = {{0, 0, c.to.width, c.to.height}};
    EXPECT_EQ(scene->take_painted(), whole);
    EXPECT_EQ(scene->repainted_pixels(),
              static_cast<std::size_t>(c.to.width) * static_cast<std::size_t>(c.to.height));
    const auto fresh = CairoScene::of_pixels(c.to, 1.0);
    paint(*fresh);
    const auto expected = rows(fresh->pixels(), fresh->stride(), c.to);
    if (c.on_memory) {
      EXPECT_EQ(rows(window, stride, c.to), expected);
    } else {
      EXPECT_EQ(rows(scene->pixels(), scene->stride(), c.to), expected);
    }
  }
}

}  // namespace
}  // namespace zelk_ui
