/*
 * Builds the three mail panes over one shared MailState and lays each out once in a fixed
 * rectangle of a 1280×800 window. Helpers turn synthetic pointer, key and wheel events into
 * handle_event calls and return whether the pane handled them. Tests reach the state only through
 * read and write on the shared state the panes also hold, so a test's change is what the panes see
 * at their next layout or paint. paint records draw ops with the deterministic text renderer, and
 * rect_of finds a control's hit rectangle, so tests can click a target rather than a guessed
 * coordinate.
 */
#pragma once
// The three panes over the built-in sample mailbox (or a state of the test's own), laid out side
// by side as in a wide window and painted with the deterministic text renderer, so that geometry
// checks get exact numbers.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/document.hpp"
#include "pane/pane.hpp"
#include "sample/sample_mailbox.hpp"
#include "ui/event.hpp"
#include "ui/layout_tree.hpp"
#include "ui/recording_scene.hpp"
#include "ui/test_text.hpp"
#include "ui/theme.hpp"

namespace pane_fixture {

using mail::pane::Pane;
using mail::pane::PaneKind;
using zelk_ui::Point;
using zelk_ui::Rect;

// The panes sit side by side: sidebar x 0–260, list 260–660, reader 660–1280, each 800 high.
inline const Rect kSidebarRect{0, 0, 260, 800};
inline const Rect kListRect{260, 0, 660, 800};
inline const Rect kReaderRect{660, 0, 1280, 800};

struct Panes {
  // state is declared before the panes, so it is initialised first. Each pane receives the member
  // this->state, not the moved-from parameter.
  explicit Panes(mail::MailState initial = mail::sample::sample_mail_state(nullptr))
      : state(std::move(initial).into_shared()),
        sidebar(PaneKind::MailSidebar, this->state),
        list(PaneKind::MailList, this->state),
        reader(PaneKind::MailReader, this->state) {
    // Laying out in the constructor means hits exist before any paint, which tests that query
    // rects without painting rely on.
    place(sidebar, kSidebarRect);
    place(list, kListRect);
    place(reader, kReaderRect);
  }

  // This is static so a test can re-place a pane at another size. A failed ASSERT here returns
  // only from place and leaves that pane without the new layout.
  static void place(Pane& pane, const Rect& r) {
    zelk_ui::LayoutTree tree;
    const zelk_ui::NodeId node = pane.build_layout(tree, zelk_ui::Theme::dark());
    ASSERT_TRUE(tree.compute(node, {r.width(), r.height()}).has_value());
    pane.apply_layout(tree, node, r.x0, r.y0);
  }

  zelk_ui::RecordingScene paint(Pane& pane) {
    zelk_ui::RecordingScene scene;
    zelk_ui::DrawContext cx;
    pane.draw(scene, zelk_ui::Affine::identity(), text, theme, cx);
    return scene;
  }

  // The pane reports through the handled out-parameter. Every event goes through the fixture's own
  // document.
  bool send(Pane& pane, const zelk_ui::Event& event, zelk_ui::Modifiers modifiers = {}) {
    bool handled = false;
    pane.handle_event(event, modifiers, doc, handled, 1.0);
    return handled;
  }
  bool move(Pane& pane, Point p) { return send(pane, zelk_ui::PointerMove{p}); }
  bool press(Pane& pane, Point p,
             zelk_ui::PointerButtonKind button = zelk_ui::PointerButtonKind::Primary) {
    // The pointer moves first so the press lands where the pane already knows the pointer to be.
    move(pane, p);
    return send(pane, zelk_ui::PointerButton{button, zelk_ui::ButtonState::Pressed});
  }
  bool release(Pane& pane) {
    return send(pane, zelk_ui::PointerButton{zelk_ui::PointerButtonKind::Primary,
                                             zelk_ui::ButtonState::Released});
  }
  // Only the press's result is returned; whether the release was handled is dropped.
  bool click(Pane& pane, Point p) {
    const bool pressed = press(pane, p);
    release(pane);
    return pressed;
  }
  bool key(Pane& pane, zelk_ui::NamedKey k) {
    return send(pane, zelk_ui::KeyEvent{zelk_ui::KeyState::Pressed, k});
  }
  // Each character is its own key press. send comes before "&& all", so a false does not skip
  // later keys, and the result is true only if every key was handled.
  bool type(Pane& pane, std::string_view typed) {
    bool all = true;
    for (const char c : typed) {
      all = send(pane, zelk_ui::KeyEvent{zelk_ui::KeyState::Pressed, std::string(1, c)}) && all;
    }
    return all;
  }
  // The move comes first so the scroll is delivered with the pointer at p.
  bool wheel(Pane& pane, Point p, double lines) {
    move(pane, p);
    return send(pane, zelk_ui::Scroll{zelk_ui::LineDelta{0, lines}});
  }

  // decltype(auto) passes on the callback's exact return type, references and void included.
  template <class F>
  decltype(auto) read(F&& f) {
    return state.read(std::forward<F>(f));
  }
  template <class F>
  decltype(auto) write(F&& f) {
    return state.write(std::forward<F>(f));
  }

  // The rectangle of the first hit whose target is T (and matches `pred`).
  template <class T>
  std::optional<Rect> rect_of(const Pane& pane, auto pred) const {
    // Hits are searched in the pane's own order, so with several matches the first one laid out
    // wins.
    for (const auto& hit : pane.hits()) {
      if (const auto* t = std::get_if<T>(&hit.target); t != nullptr && pred(*t)) return hit.rect;
    }
    return std::nullopt;
  }
  template <class T>
  std::optional<Rect> rect_of(const Pane& pane) const {
    return rect_of<T>(pane, [](const T&) { return true; });
  }

  mail::SharedMailState state;
  zelk_document::Document doc;
  zelk_ui::TestTextRenderer text;
  zelk_ui::Theme theme = zelk_ui::Theme::dark();
  Pane sidebar;
  Pane list;
  Pane reader;
};

// A missing target maps to (-1, -1), outside every pane, so a click there fails its expectation
// instead of dereferencing an empty optional.
inline Point centre(const std::optional<Rect>& r) {
  return r ? r->center() : Point{-1, -1};
}

}  // namespace pane_fixture
