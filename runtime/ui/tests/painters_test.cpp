/*
 * Tests painters by recording the operations they emit into a RecordingScene, with
 * TestTextRenderer giving predictable text sizes, and checks their kinds, colours and geometry.
 * The CairoScene tests compare real pixels instead. They check that icons are still painted when
 * the icon theme is missing, and that text layouts and icon shapes the scene keeps between draws
 * give exactly the pixels of a fresh scene.
 */
#include <gtest/gtest.h>

#include "document/document.hpp"
#include "ui/cairo_scene.hpp"
#include "ui/empty_state.hpp"
#include "ui/icons.hpp"
#include "ui/painters/button.hpp"
#include "ui/painters/modal.hpp"
#include "ui/painters/toast.hpp"
#include "ui/painters/toggle_group.hpp"
#include "ui/recording_scene.hpp"
#include "ui/test_text.hpp"
#include "ui/theme.hpp"

namespace zelk_ui {
namespace {

using K = RecordedOp::Kind;

TEST(Painters, ButtonCentresItsLabelInTheFaceColours) {
  RecordingScene scene;
  TestTextRenderer text;
  const Theme theme = Theme::dark();
  // Width 100, height 32, so the label is centred against those sizes.
  const Rect r{10, 10, 110, 42};
  Button::paint(scene, Affine::identity(), text, theme, r, "Send", ButtonFace::primary(), 9, 14,
                false);
  ASSERT_EQ(scene.ops().size(), 3u);
  EXPECT_EQ(scene.ops()[0].kind, K::FillRoundRect);
  EXPECT_EQ(scene.ops()[0].color, theme.accent);
  const RecordedOp* label = scene.find_text("Send");
  ASSERT_NE(label, nullptr);
  // 4 characters of 14 px at weight 2: 4 x 14 x 0.54 = 30.24 wide, 17.5 tall.
  EXPECT_DOUBLE_EQ(label->rect.x0, 10 + (100 - 30.24) / 2);
  EXPECT_DOUBLE_EQ(label->rect.y0, 10 + (32 - 17.5) / 2);
  EXPECT_EQ(label->color, Colors::white());
  // Hovering changes the fill, never the geometry.
  const ButtonColors plain = ButtonFace::outlined().colors(theme, false);
  const ButtonColors hover = ButtonFace::outlined().colors(theme, true);
  EXPECT_NE(plain.fill, hover.fill);
  EXPECT_EQ(ButtonFace::tonal(4).colors(theme, false).foreground, theme.danger);
}

TEST(Painters, ToastTintsByKindAndModalDismissesOutsideThePanel) {
  TestTextRenderer text;
  const Theme theme = Theme::dark();
  const Rect window{0, 0, 800, 600};
  struct Case {
    ToastKind kind;
    int icon;
    Color tint;
  };
  // Each toast kind is paired with the one icon and tint it must paint.
  const Case cases[] = {{ToastKind::Progress, icon::Refresh, theme.accent},
                        {ToastKind::Info, icon::Check, theme.success},
                        {ToastKind::Warning, icon::Warning, theme.highlight},
                        {ToastKind::Error, icon::Warning, theme.danger}};
  for (const auto& c : cases) {
    RecordingScene scene;
    Toast::paint_transient(scene, Affine::identity(), text, theme, window, "Status", c.kind, 1.0f);
    const auto icons = scene.ops_of(K::Icon);
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].icon, c.icon);
    EXPECT_EQ(icons[0].color, c.tint);
    // Every layer the toast opens is closed again.
    EXPECT_EQ(scene.open_layers(), 0);
  }
  const Rect toast = Toast::rect_for(text, window, "Status");
  // The toast's bottom edge sits 24 above the 600-high window's bottom, and the toast is centred
  // horizontally at 400.
  EXPECT_EQ(toast.y1, 576);
  EXPECT_DOUBLE_EQ(toast.center().x, 400);

  ModalFrame frame{"Keyboard shortcuts", 338, 700};
  const ModalLayout layout = ModalFrame::layout(frame, window, text, theme);
  // A 700 by 338 panel centred in 800 by 600: (800 - 700) / 2 = 50 and (600 - 338) / 2 = 131.
  EXPECT_EQ(layout.panel, (Rect{50, 131, 750, 469}));
  // A point outside the panel dismisses and one inside does not, except on the control, which also
  // dismisses.
  EXPECT_TRUE(layout.dismisses(10, 10));
  EXPECT_FALSE(layout.dismisses(400, 300));
  ASSERT_TRUE(layout.control);
  EXPECT_TRUE(layout.dismisses(layout.control->x0 + 1, layout.control->y0 + 1));
  EXPECT_TRUE(layout.content.y0 >= layout.header.y1 && layout.content.y1 <= layout.panel.y1);
  const Rect tiny{0, 0, 20, 20};
  // A window too small for the frame gives an empty panel.
  EXPECT_TRUE(ModalFrame::layout(frame, tiny, text, theme).panel.is_empty());

  const auto segments = ToggleGroup::segment_rects(Rect{0, 0, 204, 34}, 2);
  ASSERT_EQ(segments.size(), 2u);
  // A 204-wide group split into 2 segments leaves a 2-pixel gap between them, so x = 150 falls in
  // the second.
  EXPECT_EQ(segments[0].x1 + 2, segments[1].x0);
  EXPECT_EQ(ToggleGroup::segment_at(Rect{0, 0, 204, 34}, 2, Point{150, 10}), 1u);
}

TEST(Painters, EmptyStateActivatesByClickOrSemanticAction) {
  zelk_document::Document doc;
  auto state = EmptyState("Welcome to Mail")
                   .with_icon(icon::MailRead)
                   .with_message("Add your email account to start reading and sending mail.")
                   .with_action_label("Add account")
                   .with_action_id("mail.add-account");
  LayoutTree tree;
  const Theme theme = Theme::dark();
  // Layout must be built, computed, applied and drawn before action_rect has a value.
  const NodeId node = state.build_layout(tree, theme);
  ASSERT_TRUE(tree.compute(node, Size{800, 600}));
  state.apply_layout(tree, node, 0, 0);
  RecordingScene scene;
  TestTextRenderer text;
  DrawContext cx;
  state.draw(scene, Affine::identity(), text, theme, cx);
  ASSERT_TRUE(state.action_rect());
  const auto access = state.accessibility();
  ASSERT_TRUE(access && access->find("mail.add-account"));

  EXPECT_FALSE(state.perform_semantic_action({"other", Invocation::Activate}, doc));
  EXPECT_TRUE(state.perform_semantic_action({"mail.add-account", Invocation::Activate}, doc));
  // take_activated reports the activation and clears it.
  EXPECT_TRUE(state.take_activated());
  EXPECT_FALSE(state.activated());

  const Point inside = state.action_rect()->center();
  bool handled = false;
  // Pointer events arrive in physical pixels at scale 2, so the centre is doubled to land on the
  // action.
  state.handle_event(PointerMove{Point{inside.x * 2, inside.y * 2}}, {}, doc, handled, 2.0);
  state.handle_event(PointerButton{PointerButtonKind::Primary, ButtonState::Pressed}, {}, doc,
                     handled, 2.0);
  state.handle_event(PointerButton{PointerButtonKind::Primary, ButtonState::Released}, {}, doc,
                     handled, 2.0);
  EXPECT_TRUE(handled);
  EXPECT_TRUE(state.activated());

  RecordingScene painter;
  EmptyState::paint(painter, Affine::identity(), text, theme, Rect{0, 100, 400, 500}, icon::Inbox,
                    "Your inbox is ready", "New messages will appear here after the next sync.");
  // The static painter draws only the title and the message, in that order.
  EXPECT_EQ(painter.texts(),
            (std::vector<std::string>{"Your inbox is ready",
                                      "New messages will appear here after the next sync."}));
}

TEST(Icons, ThemeFilesAndDrawnFallback) {
  const IconSet theme_icons;
  const int used[] = {11, 14, 16, 18, 19, 23, 26, 33, 36, 42, 48, 49, 50, 54, 55,
                      57, 67, 71, 76, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 100};
  // Each id in used must have both a theme name and a file in the theme.
  for (int n : used) {
    EXPECT_TRUE(icon_theme_name(n)) << n;
    EXPECT_TRUE(theme_icons.file_for(n)) << n;
  }
  EXPECT_FALSE(icon_theme_name(1));
  // With the theme missing, icons are still painted (the drawn shapes), never skipped.
  CairoScene missing(Size{32, 32}, 1.0, "/nonexistent/theme");
  missing.clear(Colors::black());
  missing.draw_icon(Affine::identity(), icon::Check, Rect{4, 4, 28, 28}, Colors::white());
  CairoScene real(Size{32, 32}, 1.0);
  real.clear(Colors::black());
  real.draw_icon(Affine::identity(), icon::Check, Rect{4, 4, 28, 28}, Colors::white());
  auto lit = [](CairoScene& s) {
    int n = 0;
    // Counts bright bytes. Above 20 means something was painted on the black background.
    for (std::uint8_t b : s.pixels()) n += b > 128 ? 1 : 0;
    return n;
  };
  EXPECT_GT(lit(missing), 20);
  EXPECT_GT(lit(real), 20);
}

// Texts the scene shaped before are drawn from its kept layouts; what differs in shaping (a span's
// colour or style, the wrapping) is never taken from another text's layout.
TEST(CairoScene, TextDrawnAgainLooksAsDrawnFresh) {
  // Builds a two-span run. Each variant below changes one thing about the second span, its
  // wrapping or its text.
  const auto run = [](const char* text, std::optional<Color> span_colour, bool bold,
                      std::optional<double> wrap) {
    TextRun r;
    TextSpan span = TextSpan::plain(text);
    span.color = span_colour;
    span.bold = bold;
    r.spans = {TextSpan::plain("Re: "), span};
    r.origin = {6, 4};
    r.size = 14;
    r.color = Colors::white();
    r.wrap_width = wrap;
    return r;
  };
  const TextRun variants[] = {
      run("budget review", std::nullopt, false, std::nullopt),
      run("budget review", Color{1, 0, 0, 1}, false, std::nullopt),
      run("budget review", Color{0, 0, 1, 1}, false, std::nullopt),
      run("budget review", std::nullopt, true, std::nullopt),
      run("budget review", std::nullopt, false, 60.0),
      run("budget revie", std::nullopt, false, std::nullopt),
  };
  const auto pixels = [](CairoScene& scene) {
    const auto p = scene.pixels();
    return std::vector<std::uint8_t>(p.begin(), p.end());
  };
  CairoScene kept(Size{160, 60}, 1.0);
  // Drawing every variant first fills the scene's kept layouts, so each later draw may reuse one
  // made for another variant.
  for (const TextRun& shown_before : variants) {
    kept.clear(Colors::black());
    kept.draw_text(Affine::identity(), shown_before);
  }
  for (const TextRun& r : variants) {
    CairoScene fresh(Size{160, 60}, 1.0);
    fresh.clear(Colors::black());
    fresh.draw_text(Affine::identity(), r);
    kept.clear(Colors::black());
    kept.draw_text(Affine::identity(), r);
    EXPECT_EQ(pixels(kept), pixels(fresh));
  }
}

// An icon painted again where its shape was kept looks as painted on a fresh scene: wherever the
// position, the size, the colour, the transformation, the clip or the layer differs, so may the
// pixels, and nothing is taken from another icon's shape.
TEST(CairoScene, IconsPaintedAgainLookAsPaintedFresh) {
  struct Case {
    int icon;
    Rect r;
    Color colour;
    Affine t;
    std::optional<Rect> layer;  // painted inside a layer clipped to this
    double radius = 0;
  };
  const Affine shifted{1, 0, 0, 1, 0.5, 0.25};
  const Rect off_grid{4.5, 4.25, 20.5, 20.25};
  const Case cases[] = {
      // Off the pixel grid, under a plain clip: kept by the clip around it. First, so that a
      // shape rendered under a clip that cuts it would be found by one that cuts less.
      {icon::Star, off_grid, Colors::white(), Affine::identity(), Rect{0, 10, 40, 40}},
      {icon::Star, off_grid, Colors::white(), Affine::identity(), Rect{0, 11, 40, 40}},
      {icon::Star, off_grid, Colors::white(), Affine::identity(), Rect{0, 0, 20, 40}},
      {icon::Star, off_grid, Colors::white(), Affine::identity(), Rect{0, 0, 40, 40}},
      {icon::Star, off_grid, Colors::white(), Affine::identity(), Rect{0, 0, 40, 30}},
      {icon::Star, off_grid, Colors::white(), shifted, Rect{0, 10, 40, 40}},
      {icon::Star, {4, 4, 20, 20}, Colors::white(), Affine::identity(), std::nullopt},
      {icon::Star, {4.5, 4.25, 20.5, 20.25}, Colors::white(), Affine::identity(), std::nullopt},
      {icon::Star, {4, 4, 20, 20}, Color{1, 0.5, 0, 1}, Affine::identity(), std::nullopt},
      {icon::Star, {4, 4, 20, 20}, Colors::white(), shifted, std::nullopt},
      {icon::StarFilled, {4, 4, 20, 20}, Colors::white(), Affine::identity(), std::nullopt},
      {icon::Star, {4, 4, 30, 30}, Colors::white(), Affine::identity(), std::nullopt},
      {icon::Star, {4, 4, 20, 20}, Colors::white(), Affine::identity(), Rect{0, 10, 40, 40}},
      {icon::Star, {4, 4, 20, 20}, Colors::white(), Affine::identity(), Rect{0, 12.5, 40, 40}},
      {icon::Star, {4, 4, 20, 20}, Colors::white(), Affine::identity(), Rect{2, 2, 22, 22}, 6},
  };
  // A layer, when given, stays open while the icon is drawn, so the icon is clipped to it and to
  // its radius.
  const auto paint = [](CairoScene& scene, const Case& c) {
    scene.clear(Colors::black());
    std::optional<SceneLayer> layer;
    if (c.layer) layer.emplace(scene, Affine::identity(), *c.layer, c.radius);
    scene.draw_icon(c.t, c.icon, c.r, c.colour);
  };
  const auto pixels = [](CairoScene& scene) {
    const auto p = scene.pixels();
    return std::vector<std::uint8_t>(p.begin(), p.end());
  };
  // Both scales are checked, because kept shapes must also differ by scale.
  for (const double scale : {1.0, 2.0}) {
    CairoScene kept(Size{40, 40}, scale);
    for (const Case& shown_before : cases) paint(kept, shown_before);
    for (const Case& c : cases) {
      CairoScene fresh(Size{40, 40}, scale);
      paint(fresh, c);
      paint(kept, c);
      // The message gives the case's index in the array.
      EXPECT_EQ(pixels(kept), pixels(fresh)) << "case " << (&c - cases) << " at scale " << scale;
    }
  }
}

TEST(Theme, ColourHelpers) {
  const Theme theme = Theme::dark();
  const Color lifted = Colors::lift(theme.control_fill, 0.55);
  // Lifting brightens the red channel and keeps the alpha, and lifting by 0 returns the colour
  // unchanged.
  EXPECT_GT(lifted.r, theme.control_fill.r);
  EXPECT_EQ(lifted.a, theme.control_fill.a);
  EXPECT_EQ(Colors::lift(theme.control_fill, 0), theme.control_fill);
  EXPECT_GT(Colors::hairline_on(theme.panel_background, 26).g, theme.panel_background.g);
  // Multiplying gives 0.22, so the accent's own alpha is 1.
  EXPECT_FLOAT_EQ(theme.accent.multiply_alpha(0.22f).a, 0.22f);
  EXPECT_NE(theme.avatar_tone_1, theme.avatar_tone_2);
  EXPECT_NE(theme.avatar_tone_2, theme.avatar_tone_3);
  EXPECT_EQ(theme.typography.style(4).weight, 3);
}

}  // namespace
}  // namespace zelk_ui
