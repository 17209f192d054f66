/*
 * Tests where the compose window places itself, what it paints, and what it reports to assistive
 * technology. Each test resets or fills a window and gives it a viewport, since the frame and
 * every hit rectangle are derived from it. Geometry is read back through frame, hit_rect, hit_at,
 * chips_rect and prompt_rect. Painter draws the composer and then its fields into a
 * RecordingScene, so tests can look for painted strings. The last test paints through Pango and
 * Cairo into PNG files and checks that the key controls are painted where they are hit.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "compose_fixture.hpp"
#include "painted_pixels.hpp"
#include "ui/cairo_scene.hpp"
#include "ui/pango_text.hpp"
#include "ui/recording_scene.hpp"
#include "ui/test_text.hpp"

namespace {

using mail::compose::ComposeHit;
using mail::compose::ComposeWindow;
using zelk_ui::Invocation;
using zelk_ui::Rect;
using namespace compose_test;

// 1280 x 800 leaves room for the 560 x 460 frame, so none of the tests that use this viewport are
// limited by its size.
constexpr Rect kWide{0, 0, 1280, 800};

// TestTextRenderer gives measurements that do not depend on installed fonts, so the rectangles
// asserted on the recorded scene stay fixed.
struct Painter {
  zelk_ui::TestTextRenderer text;
  zelk_ui::Theme theme = zelk_ui::Theme::dark();
  zelk_ui::RecordingScene scene;
  zelk_ui::DrawContext cx;

  // The scene is cleared first, so find_text sees only this paint. The composer is drawn before
  // the fields, the same order as in the PNG test.
  void paint(ComposeWindow& w) {
    scene.clear();
    w.draw_composer(scene, zelk_ui::Affine::identity(), text, theme, cx);
    w.draw_fields(scene, zelk_ui::Affine::identity(), text, theme, cx);
  }
};

// Floating: (1280 - 560) / 2 = 360 and (800 - 460) / 2 = 170. Docked: 16 px from the top and
// right, so x0 = 1264 - 560 = 704. In a 400 x 300 viewport the width stays at 380, centred at (400
// - 380) / 2 = 10, and the height is cut to 300.
TEST(ComposeLayout, PlacementInTheViewport) {
  struct Case {
    const char* name;
    Rect viewport;
    bool docked;
    Rect frame;
  };
  const Case cases[] = {
      {"floating, centred", kWide, false, {360, 170, 920, 630}},
      {"docked, top right", kWide, true, {704, 16, 1264, 476}},
      {"small viewport: 380 wide at least, never taller than the viewport",
       {0, 0, 400, 300},
       false,
       {10, 0, 390, 300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ComposeWindow w(false);
    // Docking is set before reset because reset keeps the dock state, as the window tests show.
    if (c.docked) w.toggle_dock();
    w.reset();
    w.set_viewport(c.viewport);
    EXPECT_EQ(w.frame(), c.frame);
    EXPECT_TRUE(w.placed());
  }
}

// The body rectangle is taken once. Then each way of opening a composition must leave the editor
// exactly in it without setting the viewport again.
TEST(ComposeLayout, ANewCompositionKeepsTheEditorInTheBody) {
  ComposeWindow w(false);
  w.reset();
  w.set_viewport(kWide);
  const Rect body = w.hit_rect(ComposeHit::Body);
  // The unary + turns each captureless lambda into a function pointer, so the initializer list has
  // a single element type.
  for (auto open :
       {+[](ComposeWindow& c) { c.reset(); }, +[](ComposeWindow& c) { c.prefill("a@x", "s", "b"); },
        +[](ComposeWindow& c) { c.fill_sample_draft("a@x"); }}) {
    open(w);
    EXPECT_EQ(w.editor().rect(), body);
  }
}

TEST(ComposeLayout, ClampingKeepsADraggedFrameInsideTheViewport) {
  ComposeWindow w(false);
  w.reset();
  w.set_viewport(kWide);
  // Clamping pulls this 560 x 460 frame back to the right edge at 1280 (x0 = 720) and down to y =
  // 0. The check below keeps at least 80 px of it inside.
  w.set_frame({1250, -40, 1810, 420});
  w.clamp_geometry();
  EXPECT_EQ(w.frame(), (Rect{720, 0, 1280, 460}));
  EXPECT_LE(w.frame().x0, kWide.x1 - 80);

  // A placed window stays where the user left it when the viewport changes.
  w.set_frame({100, 100, 660, 560});
  // Once the frame is placed, a viewport that still holds it leaves it where it is. The 500 x 400
  // viewport is smaller than the frame, so the frame is cut to the viewport.
  w.set_viewport({0, 0, 1200, 700});
  EXPECT_EQ(w.frame(), (Rect{100, 100, 660, 560}));
  w.set_viewport({0, 0, 500, 400});
  EXPECT_EQ(w.frame(), (Rect{0, 0, 500, 400}));
}

TEST(ComposeLayout, RowsFollowTheCcBccToggleAndTheFormat) {
  ComposeWindow w(false);
  w.reset();
  w.set_viewport(kWide);
  // Header 38, rows of 32 every 40 px from 10 below the header.
  EXPECT_EQ(w.hit_rect(ComposeHit::ToField), (Rect{374, 218, 834, 250}));
  EXPECT_EQ(w.hit_rect(ComposeHit::CcBccToggle), (Rect{842, 218, 906, 250}));
  EXPECT_EQ(w.hit_rect(ComposeHit::SubjectField).y0, 258);
  EXPECT_EQ(w.hit_rect(ComposeHit::Bold), (Rect{374, 300, 404, 330}));
  EXPECT_EQ(w.hit_rect(ComposeHit::Heading1).x0, 374 + 3 * 34 + 8);
  EXPECT_EQ(w.hit_rect(ComposeHit::Send), (Rect{374, 586, 470, 622}));
  EXPECT_EQ(w.hit_rect(ComposeHit::SaveDraft), (Rect{478, 586, 588, 622}));
  EXPECT_EQ(w.hit_rect(ComposeHit::Discard), (Rect{810, 586, 906, 622}));
  EXPECT_EQ(w.hit_rect(ComposeHit::Body), (Rect{374, 336, 906, 564}));
  EXPECT_EQ(w.editor().rect(), w.hit_rect(ComposeHit::Body));
  // A hidden field has an empty rectangle, so nothing can hit it.
  EXPECT_EQ(w.hit_rect(ComposeHit::CcField), Rect{});

  // Showing Cc and Bcc inserts two 40 px rows, which pushes Subject from 258 to 338.
  w.compose_command("cc-bcc", Invocation::Activate);
  EXPECT_EQ(w.hit_rect(ComposeHit::CcField).y0, 258);
  EXPECT_EQ(w.hit_rect(ComposeHit::BccField).y0, 298);
  EXPECT_EQ(w.hit_rect(ComposeHit::SubjectField).y0, 338);

  // In plain text the toolbar is gone. Bold has no rectangle, no accessibility node and no painted
  // "B", and the format switch reads "○ Text" and is not checked.
  w.compose_command("format", Invocation::Activate);
  EXPECT_EQ(w.hit_rect(ComposeHit::Bold), Rect{});
  EXPECT_EQ(w.hit_rect(ComposeHit::FormatSwitch), (Rect{810, 380, 906, 410}));
  const auto tree = w.compose_accessibility();
  EXPECT_EQ(tree.find("mail.compose:bold"), nullptr);
  EXPECT_EQ(tree.find("mail.compose:format")->states().checked, zelk_ui::Tristate::No);
  Painter p;
  p.paint(w);
  EXPECT_NE(p.scene.find_text("○ Text"), nullptr);
  EXPECT_EQ(p.scene.find_text("B"), nullptr);
}

// While a message is in flight its Send button says so, and says it to assistive technology.
TEST(ComposeLayout, SendIsVisiblyBusyWhileAMessageIsInFlight) {
  ComposeWindow w(false);
  w.reset();
  w.set_viewport(kWide);
  const Rect send = w.hit_rect(ComposeHit::Send);
  Painter p;
  for (const bool sending : {true, false}) {
    w.set_sending(sending);
    p.paint(w);
    const auto* label = p.scene.find_text(sending ? "Sending…" : "Send");
    ASSERT_NE(label, nullptr) << sending;
    // The label's origin must stay inside the Send rectangle, and the rectangle itself must not
    // move when the label changes.
    EXPECT_TRUE(send.contains(label->text.origin)) << sending;
    EXPECT_EQ(p.scene.find_text(sending ? "Send" : "Sending…"), nullptr) << sending;
    EXPECT_EQ(w.hit_rect(ComposeHit::Send), send) << "the button keeps its place";
    const zelk_ui::AccessNode tree = w.compose_accessibility();
    EXPECT_EQ(tree.find("mail.compose:send")->states().busy, sending);
  }
}

// The attachments and the link prompt are set up before the viewport, so placement lays out both.
TEST(ComposeLayout, AttachmentStripSitsBetweenBodyAndLinkPrompt) {
  ComposeWindow w(false);
  w.reset();
  for (unsigned i = 1; i <= 3; ++i) ASSERT_TRUE(w.add_attachment(attachment(i)));
  w.compose_command("link", Invocation::Activate);
  w.set_viewport(kWide);
  const Rect body = w.hit_rect(ComposeHit::Body);
  // Working up from the bottom: the 48 px prompt ends at 578, the 30 px chip strip sits directly
  // above it, and the body stops 14 px above the chips, at 486.
  EXPECT_EQ(w.prompt_rect(), (Rect{374, 530, 906, 578}));
  EXPECT_EQ(w.chips_rect(), (Rect{374, 500, 906, 530}));
  EXPECT_EQ(body.y1, w.chips_rect().y0 - 14);
  EXPECT_EQ(w.hit_rect(ComposeHit::PromptCancel), (Rect{834, 538, 906, 570}));
  EXPECT_EQ(w.hit_rect(ComposeHit::PromptAdd), (Rect{760, 538, 826, 570}));
  EXPECT_EQ(w.hit_rect(ComposeHit::PromptInput), (Rect{466, 538, 748, 570}));

  Painter p;
  p.paint(w);
  std::size_t clips = 0;
  // Each chip paints one clip glyph, so three attachments give three.
  for (const auto& t : p.scene.texts()) clips += t == "📎";
  EXPECT_EQ(clips, 3u);
  EXPECT_NE(p.scene.find_text("Link"), nullptr);

  // With the prompt cancelled it takes no height and its buttons have no rectangles. The body
  // still ends 14 px above the chip strip.
  w.cancel_link_prompt();
  EXPECT_EQ(w.prompt_rect().height(), 0);
  EXPECT_EQ(w.hit_rect(ComposeHit::PromptAdd), Rect{});
  EXPECT_EQ(w.hit_rect(ComposeHit::Body).y1, w.chips_rect().y0 - 14);
}

TEST(ComposeLayout, WindowButtonsWinOverTheHeader) {
  ComposeWindow w(false);
  w.reset();
  w.set_viewport(kWide);
  const Rect close = w.hit_rect(ComposeHit::Close);
  // Close is a 28 px square 5 px below the frame top and 8 px in from the right edge at 920. Dock
  // sits 4 px to its left.
  EXPECT_EQ(close, (Rect{884, 175, 912, 203}));
  EXPECT_EQ(w.hit_rect(ComposeHit::DockToggle), (Rect{852, 175, 880, 203}));
  // Close lies inside the header, but hit_at reports Close. A header point away from the buttons
  // reports Header, and a point outside the frame reports nothing.
  EXPECT_EQ(w.hit_at(close.center()), ComposeHit::Close);
  EXPECT_EQ(w.hit_at({400, 180}), ComposeHit::Header);
  EXPECT_EQ(w.hit_at({100, 100}), std::nullopt);
}

TEST(ComposeLayout, HeaderTitleIsElidedToTheFrame) {
  ComposeWindow w(false);
  w.prefill("a@x", std::string(200, 'x'), "");
  w.set_viewport(kWide);
  Painter p;
  p.paint(w);
  bool elided = false;
  // Only the last matching text decides, and it counts as elided only if it is shorter than the
  // 200-character subject.
  for (const auto& t : p.scene.texts())
    if (t.ends_with("…") && t.starts_with("xxx")) elided = t.size() < 200;
  EXPECT_TRUE(elided);
  // title() is empty for an empty subject, yet "New message" is painted in the header.
  w.prefill("a@x", "", "");
  p.paint(w);
  EXPECT_NE(p.scene.find_text("New message"), nullptr);
}

// The interface scale comes from the theme and takes effect when painting. The frame keeps x0 =
// 360 but grows to 560 x 1.5 = 840 by 460 x 1.5 = 690, and the To field still starts 14 px inside.
TEST(ComposeLayout, LargerInterfaceScaleRescalesThePlacedFrame) {
  ComposeWindow w(false);
  w.reset();
  w.set_viewport(kWide);
  Painter p;
  p.theme.interface_scale = 1.5f;
  p.paint(w);
  EXPECT_EQ(w.metrics().scale, 1.5);
  EXPECT_EQ(w.frame().x0, 360);
  EXPECT_EQ(w.frame().width(), 840);
  EXPECT_EQ(w.frame().height(), 690);
  EXPECT_EQ(w.hit_rect(ComposeHit::ToField).x0, 374);
}

TEST(ComposeAccessibility, TreeDescribesFieldsAndButtonsWithTheirState) {
  ComposeWindow w(false);
  w.fill_sample_draft("Ana <ana@example.com>");
  w.set_viewport(kWide);
  // The caret is placed in the first block, which is a level 2 heading in the sample draft; that
  // is why only heading-2 reports as checked.
  w.editor().set_cursor({0, 0});
  const auto tree = w.compose_accessibility();
  EXPECT_EQ(tree.label(), "Compose email");
  EXPECT_EQ(tree.description(), "Email composer");
  std::vector<std::string> labels;
  for (const auto& c : tree.children()) labels.push_back(c.label());
  // Cc and Bcc are absent while hidden; once shown they appear right after To.
  EXPECT_EQ(labels, (std::vector<std::string>{"To", "Subject", "Message body", "Send", "Save draft",
                                              "Discard", "Attach file", "Show Cc and Bcc",
                                              "Use HTML formatting", "Bold", "Italic", "Underline",
                                              "Heading 1", "Heading 2", "Bulleted list",
                                              "Numbered list", "Quote", "Insert link"}));
  const auto* body = tree.find("mail.compose:body");
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->value()->starts_with("Launch sequencing"));
  EXPECT_EQ(body->role(), zelk_ui::AccessRole::MultilineTextField);
  EXPECT_EQ(body->bounds(), w.hit_rect(ComposeHit::Body));
  EXPECT_TRUE(body->states().focused);
  EXPECT_EQ(tree.find("mail.compose:subject")->value(), "Re: Launch plan for the spatial shell");
  EXPECT_EQ(tree.find("mail.compose:heading-2")->states().checked, zelk_ui::Tristate::Yes);
  EXPECT_EQ(tree.find("mail.compose:heading-1")->states().checked, zelk_ui::Tristate::No);
  // Send is not a toggle, so its checked state stays Unset rather than No.
  EXPECT_EQ(tree.find("mail.compose:send")->states().checked, zelk_ui::Tristate::Unset);

  w.compose_command("cc-bcc", Invocation::Toggle);
  const auto shown = w.compose_accessibility();
  EXPECT_EQ(shown.children()[1].label(), "Cc");
  EXPECT_EQ(shown.children()[2].label(), "Bcc");
  EXPECT_EQ(shown.find("mail.compose:cc-bcc")->states().checked, zelk_ui::Tristate::Yes);
}

TEST(ComposeLayout, WheelOverTheBodyScrollsALongMessage) {
  ComposeWindow w(false);
  std::string body;
  for (int i = 0; i < 60; ++i) body += "line " + std::to_string(i) + "\n";
  w.prefill("a@x", "s", body);
  // The caret is moved to the end before painting, and painting lays the editor out so that the
  // caret comes into view. That leaves a positive scroll offset.
  w.editor().set_cursor(w.editor().end_position());
  w.set_viewport(kWide);
  Painter p;
  p.paint(w);
  const double bottom = w.editor().scroll_offset();
  EXPECT_GT(bottom, 0);  // the caret at the end is in view
  const auto inside = w.hit_rect(ComposeHit::Body).center();
  // A point outside the body does not scroll it and returns false. Inside, -40 lowers the offset
  // by exactly 40.
  EXPECT_FALSE(w.scroll_body({10, 10}, -40));
  EXPECT_TRUE(w.scroll_body(inside, -40));
  EXPECT_EQ(w.editor().scroll_offset(), bottom - 40);
}

// Writes the sample composer with chips and a selection, for looking at.
TEST(ComposeLayout, PaintsTheComposerToPng) {
  // Real Pango text is used here so the PNG looks like the application. pixels_unlike counts the
  // pixels in a rectangle that differ from the background colour.
  zelk_ui::PangoTextRenderer text;
  const auto theme = zelk_ui::Theme::dark();
  ComposeWindow w(false);
  w.fill_sample_draft("Ana Lima <ana@example.com>");
  w.add_attachment(attachment(1, "launch-plan.pdf"));
  w.add_attachment(attachment(2, "sandbox-policy.md"));
  w.editor().select({1, 4}, {3, 8});
  w.set_viewport(kWide);
  zelk_ui::CairoScene scene({1280, 800}, 1.0);
  scene.clear(theme.list_background);
  zelk_ui::DrawContext cx;
  w.draw_composer(scene, zelk_ui::Affine::identity(), text, theme, cx);
  w.draw_fields(scene, zelk_ui::Affine::identity(), text, theme, cx);
  const auto path = std::filesystem::current_path() / "compose_window.png";
  ASSERT_TRUE(scene.write_png(path));
  using painted_pixels::pixels_unlike;
  for (const auto hit : {ComposeHit::Send, ComposeHit::ToField, ComposeHit::SubjectField,
                         ComposeHit::Body, ComposeHit::Close}) {
    EXPECT_GT(pixels_unlike(scene, w.hit_rect(hit), theme.list_background), 0u)
        << "control " << static_cast<int>(hit) << " is painted where it is hit";
  }
  EXPECT_GT(pixels_unlike(scene, w.chips_rect(), theme.list_background), 0u)
      << "the attachment chips are painted";

  // Docked, plain text, Cc and Bcc shown, the link prompt open.
  ComposeWindow plain(true);
  plain.toggle_dock();
  plain.prefill_with_cc("ana@example.com", "bo@example.com", "Notes", "First line\n> quoted");
  plain.open_link_prompt();
  plain.set_viewport(kWide);
  zelk_ui::CairoScene docked({1280, 800}, 1.0);
  docked.clear(theme.list_background);
  plain.draw_composer(docked, zelk_ui::Affine::identity(), text, theme, cx);
  plain.draw_fields(docked, zelk_ui::Affine::identity(), text, theme, cx);
  ASSERT_TRUE(docked.write_png(std::filesystem::current_path() / "compose_window_docked.png"));
  for (const auto hit : {ComposeHit::CcField, ComposeHit::BccField, ComposeHit::DockToggle}) {
    EXPECT_GT(pixels_unlike(docked, plain.hit_rect(hit), theme.list_background), 0u)
        << "control " << static_cast<int>(hit) << " is painted where it is hit";
  }
  EXPECT_GT(pixels_unlike(docked, plain.prompt_rect(), theme.list_background), 0u)
      << "the link prompt is painted";
}

}  // namespace
