/*
 * Tests that feed input events through ComposeWindow::handle_event and check which ones the window
 * consumes, which it passes back, and which become requests to the application. Routed owns a
 * window and a document. Its constructor prefills a recipient, subject and body and sets a 1280 x
 * 800 viewport, so every test starts with the same open window. Its helpers build pointer and key
 * events the way the application would deliver them. Results are compared with kConsumed and
 * kPassed, which both carry no request; sending, saving or closing shows up as a ComposeRequest in
 * the result instead.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "compose_fixture.hpp"
#include "document/document.hpp"
#include "ui/test_text.hpp"

namespace {

using mail::compose::ComposeEventResult;
using mail::compose::ComposeField;
using mail::compose::ComposeHit;
using mail::compose::ComposeRequest;
using mail::compose::ComposeWindow;
using zelk_ui::NamedKey;
using zelk_ui::Rect;

// A window on a 1280 x 800 viewport: frame (360, 170)-(920, 630).
struct Routed {
  // false gives the rich-text editor; the window tests show ComposeWindow(true) opening in
  // plain-text mode.
  ComposeWindow w{false};
  zelk_document::Document doc;

  // The window is prefilled before the viewport is set, and the frame in the comment above is then
  // derived from that viewport.
  Routed() {
    w.prefill("a@x", "Plan", "body");
    w.set_viewport({0, 0, 1280, 800});
  }
  // A scale of 1.0 keeps pointer coordinates as given, so the points in these tests are frame
  // coordinates directly.
  ComposeEventResult send(const zelk_ui::Event& e, zelk_ui::Modifiers m = {}) {
    return w.handle_event(e, m, doc, 1.0);
  }
  ComposeEventResult move(double x, double y) { return send(zelk_ui::PointerMove{{x, y}}); }
  ComposeEventResult press(zelk_ui::PointerButtonKind kind = zelk_ui::PointerButtonKind::Primary) {
    return send(zelk_ui::PointerButton{kind, zelk_ui::ButtonState::Pressed});
  }
  ComposeEventResult release() {
    return send(zelk_ui::PointerButton{zelk_ui::PointerButtonKind::Primary,
                                       zelk_ui::ButtonState::Released});
  }
  // The press result is returned because presses are what act on hit rectangles; the release is
  // sent only to end the gesture, and its result is dropped.
  ComposeEventResult click(zelk_ui::Point p) {
    move(p.x, p.y);
    const auto r = press();
    release();
    return r;
  }
  ComposeEventResult key(NamedKey k) {
    return send(zelk_ui::KeyEvent{zelk_ui::KeyState::Pressed, k});
  }
  ComposeEventResult type(std::string text, zelk_ui::Modifiers m = {}) {
    return send(zelk_ui::KeyEvent{zelk_ui::KeyState::Pressed, std::move(text)}, m);
  }
};

// Both results carry no request, so they differ only in whether the window consumed the event.
constexpr ComposeEventResult kConsumed{true, ComposeRequest::None};
constexpr ComposeEventResult kPassed{false, ComposeRequest::None};

TEST(ComposeEvents, KeysGoToTheFocusedControlAndAreAlwaysConsumed) {
  Routed r;
  EXPECT_EQ(r.type("@", {.control = true, .alt = true}), kConsumed);  // AltGr
  // The prefilled caret sits at the start of the body, so the typed "@" lands before "body".
  EXPECT_EQ(r.w.draft().body, "@body");
  r.w.focus_field(ComposeField::Subject);
  r.type("!");
  EXPECT_EQ(r.w.draft().subject, "Plan!");
  // With no field focused, unbound keys and text are still consumed, so they never reach the
  // application while the window is open.
  r.w.focus_field(ComposeField::None);
  EXPECT_EQ(r.key(NamedKey::F5), kConsumed);
  EXPECT_EQ(r.type("e"), kConsumed);
  // Escape closes the window and reports it; after that, keys are passed on, as the last check
  // shows.
  EXPECT_EQ(r.key(NamedKey::Escape), (ComposeEventResult{true, ComposeRequest::Closed}));
  EXPECT_FALSE(r.w.is_open());
  EXPECT_EQ(r.type("x"), kPassed);
}

// Each case starts from To and records the focus after every Tab, so the last entry shows the wrap
// back to To.
TEST(ComposeEvents, TabAndShiftTabWalkTheShownFieldsAndWrapAround) {
  using F = ComposeField;
  struct Case {
    const char* name;
    bool cc_bcc_shown;
    bool shift;
    // The list has as many entries as Tab presses, and the final one is always To.
    std::vector<F> walk;  // the focus after each Tab, starting from To
  };
  const Case cases[] = {
      {"forwards, Cc and Bcc hidden", false, false, {F::Subject, F::Body, F::To}},
      {"backwards, Cc and Bcc hidden", false, true, {F::Body, F::Subject, F::To}},
      {"forwards, Cc and Bcc shown", true, false, {F::Cc, F::Bcc, F::Subject, F::Body, F::To}},
      {"backwards, Cc and Bcc shown", true, true, {F::Body, F::Subject, F::Bcc, F::Cc, F::To}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh window per case keeps the Cc/Bcc toggle of one case from leaking into the next.
    Routed r;
    if (c.cc_bcc_shown) r.w.toggle_cc_bcc();
    r.w.focus_field(F::To);
    for (const F expected : c.walk) {
      EXPECT_EQ(
          r.send(zelk_ui::KeyEvent{zelk_ui::KeyState::Pressed, NamedKey::Tab}, {.shift = c.shift}),
          kConsumed);
      // A released Tab is consumed as well, but the focus check below proves it does not advance
      // the focus a second time.
      EXPECT_EQ(
          r.send(zelk_ui::KeyEvent{zelk_ui::KeyState::Released, NamedKey::Tab}, {.shift = c.shift}),
          kConsumed)
          << "the release moves nothing";
      EXPECT_EQ(r.w.focus(), expected);
    }
  }
}

TEST(ComposeEvents, ASubjectTypedAfterTabLandsInTheSubject) {
  Routed r;
  // reset puts the focus in To, so the first text typed becomes the recipient.
  r.w.reset();
  r.type("ana@example.com");
  r.key(NamedKey::Tab);
  r.type("Plan");
  r.key(NamedKey::Tab);
  r.type("Hi");
  const auto d = r.w.draft();
  EXPECT_EQ(d.to, "ana@example.com");
  EXPECT_EQ(d.subject, "Plan");
  EXPECT_EQ(d.body, "Hi");
  EXPECT_TRUE(r.w.editor().focused());
  EXPECT_FALSE(r.w.subject_input().focused());

  // Once the window is closed, Tab is passed back instead of moving the focus.
  r.w.close();
  EXPECT_EQ(r.key(NamedKey::Tab), kPassed) << "a closed window takes no Tab";
}

// A reply body starts with two newlines. Typing at the start fills the first one, so one blank
// line still separates the text from the attribution, in both the rich and the plain editor.
TEST(ComposeEvents, AReplyIsTypedOnTheBlankLineAboveTheQuote) {
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain text" : "rich text");
    ComposeWindow w(plain);
    zelk_document::Document doc;
    w.prefill("ana@example.com", "Re: Plan", "\n\nOn Mon, Ana wrote:\n> Shall we?");
    w.set_viewport({0, 0, 1280, 800});
    w.handle_event(zelk_ui::KeyEvent{zelk_ui::KeyState::Pressed, "Sounds good"}, {}, doc, 1.0);
    EXPECT_EQ(w.draft().body, "Sounds good\n\nOn Mon, Ana wrote:\n> Shall we?");
  }
}

TEST(ComposeEvents, LinkPromptTakesKeysUntilEnterOrEscape) {
  Routed r;
  r.w.compose_command("link", zelk_ui::Invocation::Activate);
  r.type("x.example");
  EXPECT_EQ(r.w.link_prompt_input()->text(), "https://x.example");
  r.key(NamedKey::Enter);
  EXPECT_FALSE(r.w.link_prompt_open());
  EXPECT_EQ(r.w.draft().body, "https://x.examplebody");  // at the caret, which opens at the start
  r.w.open_link_prompt();
  // Escape in the prompt closes only the prompt; the window stays open and the key is consumed.
  EXPECT_EQ(r.key(NamedKey::Escape), kConsumed);
  EXPECT_FALSE(r.w.link_prompt_open());
  EXPECT_TRUE(r.w.is_open());
}

// The frame spans (360, 170)-(920, 630). At (100, 100) a move or scroll passes through and a
// non-primary press passes, but a primary press is consumed. At (500, 500), inside the frame, both
// the move and the non-primary press are consumed.
TEST(ComposeEvents, PointerOutsideTheWindowOnlyLosesPrimaryPresses) {
  Routed r;
  EXPECT_EQ(r.move(100, 100), kPassed);
  EXPECT_EQ(r.press(), kConsumed);
  EXPECT_EQ(r.press(zelk_ui::PointerButtonKind::Other), kPassed);
  EXPECT_EQ(r.send(zelk_ui::Scroll{zelk_ui::LineDelta{0, -1}}), kPassed);
  EXPECT_EQ(r.move(500, 500), kConsumed);
  EXPECT_EQ(r.press(zelk_ui::PointerButtonKind::Other), kConsumed);
}

// Zero, negative, NaN and infinite scales all leave the point (500, 400) unchanged, as a scale of
// one does.
TEST(ComposeEvents, AnUnusableScaleCountsAsOneForThePointer) {
  for (const double scale : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()}) {
    Routed r;
    EXPECT_EQ(r.w.handle_event(zelk_ui::PointerMove{{500, 400}}, {}, r.doc, scale), kConsumed)
        << scale;
    EXPECT_EQ(r.w.pointer(), (zelk_ui::Point{500, 400})) << scale;
  }
}

TEST(ComposeEvents, HeaderMovesAndEdgesResizeTheWindow) {
  Routed r;
  // The header spans y 170 to 208. Dragging it from (500, 180) by (+50, +30) shifts the whole
  // frame, giving (410, 200, 970, 660).
  r.move(500, 180);
  r.press();
  r.move(550, 210);
  EXPECT_EQ(r.w.frame(), (Rect{410, 200, 970, 660}));
  EXPECT_EQ(r.release(), kConsumed);
  // After the release, pointer moves no longer drag the frame.
  r.move(600, 600);
  EXPECT_EQ(r.w.frame(), (Rect{410, 200, 970, 660}));

  // x = 967 is 3 px inside the right edge at 970, so the press starts a resize. Dragging to x =
  // 400 would leave a negative width, so the width is held at 380 and the right edge lands at 410
  // + 380 = 790.
  r.move(967, 400);  // right edge
  r.press();
  r.move(400, 400);
  EXPECT_EQ(r.w.frame(), (Rect{410, 200, 790, 660}));  // 380 at least
  r.release();

  // (412, 655) lies within the left and bottom edge bands. Dragging it by (-50, +50) moves x0 from
  // 410 to 360 and y1 from 660 to 710.
  r.move(412, 655);  // bottom-left corner
  r.press();
  r.move(362, 705);
  EXPECT_EQ(r.w.frame(), (Rect{360, 200, 790, 710}));
  r.release();

  // y = 215 is inside the header (200 to 238), so the press moves the frame. A 10 px drag shifts
  // x0 from 360 to 350 and keeps the width at 430.
  r.move(412, 215);  // left edge inside the header: a move, not a resize
  r.press();
  r.move(402, 215);
  EXPECT_EQ(r.w.frame().width(), 430);
  EXPECT_EQ(r.w.frame().x0, 350);
  r.release();
}

TEST(ComposeEvents, PressesOnHitRectanglesActAndAskTheApplication) {
  Routed r;
  // Send, Save draft and Attach only ask the application through the request; formatting, the
  // Cc/Bcc toggle and focus changes take effect inside the window.
  EXPECT_EQ(r.click(r.w.hit_rect(ComposeHit::Send).center()).request, ComposeRequest::Send);
  EXPECT_EQ(r.click(r.w.hit_rect(ComposeHit::SaveDraft).center()).request, ComposeRequest::Save);
  EXPECT_EQ(r.click(r.w.hit_rect(ComposeHit::Attach).center()).request, ComposeRequest::Attach);
  r.click(r.w.hit_rect(ComposeHit::Bold).center());
  EXPECT_TRUE(r.w.editor().active_styles().bold);
  r.click(r.w.hit_rect(ComposeHit::CcBccToggle).center());
  EXPECT_TRUE(r.w.show_cc_bcc());
  r.click(r.w.hit_rect(ComposeHit::SubjectField).center());
  EXPECT_EQ(r.w.focus(), ComposeField::Subject);
  EXPECT_TRUE(r.w.subject_input().focused());

  const Rect body = r.w.hit_rect(ComposeHit::Body);
  // The click lands at an offset inside the body rather than on its center, and it still gives the
  // editor the focus.
  r.click({body.x0 + 13, body.y0 + 11});
  EXPECT_EQ(r.w.focus(), ComposeField::Body);
  EXPECT_TRUE(r.w.editor().focused());

  r.click(r.w.hit_rect(ComposeHit::DockToggle).center());
  EXPECT_TRUE(r.w.docked());
  // Docking puts the right edge 16 px from the 1280 px viewport edge, matching the docked
  // placement in the layout tests.
  EXPECT_EQ(r.w.frame().x1, 1264);
  EXPECT_EQ(r.click(r.w.hit_rect(ComposeHit::Close).center()).request, ComposeRequest::Closed);
  EXPECT_FALSE(r.w.is_open());
  // Closing asks the application to keep what was written; Discard alone throws it away.
  r.w.reset();
  // reset leaves the window unplaced, so the viewport is set again to place a frame before Discard
  // can be hit.
  r.w.set_viewport({0, 0, 1280, 800});
  EXPECT_EQ(r.click(r.w.hit_rect(ComposeHit::Discard).center()).request, ComposeRequest::Discarded);
  EXPECT_FALSE(r.w.is_open());
}

TEST(ComposeEvents, WheelOverTheBodyScrollsTheEditor) {
  Routed r;
  std::string text;
  // Sixty lines make the body taller than its rectangle, so laying it out leaves a scroll offset
  // of more than 40.
  for (int i = 0; i < 60; ++i) text += "line\n";
  r.w.compose_command("body", zelk_ui::SetValue{text});
  zelk_ui::TestTextRenderer renderer;
  r.w.editor().layout(renderer, zelk_ui::Theme::dark());
  const double end = r.w.editor().scroll_offset();
  ASSERT_GT(end, 40);
  const auto inside = r.w.hit_rect(ComposeHit::Body).center();
  r.move(inside.x, inside.y);
  // One wheel line with a positive y delta lowers the offset by 40, the same as scroll_body with
  // -40 in the layout tests.
  EXPECT_EQ(r.send(zelk_ui::Scroll{zelk_ui::LineDelta{0, 1}}), kConsumed);
  EXPECT_EQ(r.w.editor().scroll_offset(), end - 40);
}

}  // namespace
