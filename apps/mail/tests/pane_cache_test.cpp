// What the panes keep between frames (text cuts, the shown body and its lines) against panes
// built afresh over the same state: after every change, a kept pane paints what a new one does.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pane_fixture.hpp"
#include "state_fixture.hpp"

namespace {

using mail::FolderRole;
using mail::MailState;
using pane_fixture::Panes;
using state_fixture::id;
using zelk_ui::RecordedOp;

// Two ops match only if every recorded field matches, the text run included. A kept pane that
// paints the right shapes with stale text, or the right text in a shifted rect, therefore counts
// as different.
bool same(const RecordedOp& a, const RecordedOp& b) {
  return a.kind == b.kind && a.transform == b.transform && a.rect == b.rect &&
         a.radius == b.radius && a.line_width == b.line_width && a.color == b.color &&
         a.icon == b.icon && a.opacity == b.opacity && a.text == b.text;
}

// The first op where two paints part, or none.
std::optional<std::string> difference(const zelk_ui::RecordingScene& got,
                                      const zelk_ui::RecordingScene& expected) {
  // The shared prefix is walked first, so the message names the earliest op where the kept and
  // fresh paints part and shows both texts there.
  const auto& g = got.ops();
  const auto& e = expected.ops();
  for (std::size_t i = 0; i < std::min(g.size(), e.size()); ++i) {
    if (!same(g[i], e[i])) {
      return "op " + std::to_string(i) + ": kept '" + g[i].text.plain_text() + "', fresh '" +
             e[i].text.plain_text() + "'";
    }
  }
  // A length mismatch is reported only when the common prefix agrees. For example, kept with 12
  // ops and fresh with 14, the first 12 equal, gives "kept 12 ops, fresh 14".
  if (g.size() != e.size()) {
    return "kept " + std::to_string(g.size()) + " ops, fresh " + std::to_string(e.size());
  }
  return std::nullopt;
}

mail::MailMessage message(std::uint8_t n, std::int64_t date, std::string subject,
                          std::string text_body, std::optional<std::string> html = std::nullopt) {
  mail::MailMessage m =
      state_fixture::Msg{.n = n, .date = date, .subject = std::move(subject)}.build();
  m.from =
      mail::Contact::make("Sender " + std::to_string(n), "s" + std::to_string(n) + "@example.test");
  m.text_body = std::move(text_body);
  m.html_body = std::move(html);
  return m;
}

// There are three messages: a three-line plain-text body, an HTML-only one whose text body is
// empty, and a one-line one. The clock is fixed at 200 so both states format dates against the
// same minute.
MailState initial_state() {
  MailState s = state_fixture::state_of({});
  s.store().upsert(message(1, 100, "Plan", "first line\nsecond line that is longer\nend"));
  s.store().upsert(message(2, 90, "Lunch", "", "<p>Lunch at noon</p><p>by the river</p>"));
  s.store().upsert(message(3, 80, "Trip", "Tickets attached"));
  s.now_minutes = 200;
  return s;
}

// A state without anything kept: a new store holding the same messages in the same order.
MailState afresh(const MailState& s) {
  // Upserting into a new store in the old order gives the same messages with nothing carried over
  // from earlier paints.
  mail::MailStore store(s.store().account());
  for (const base::Uuid& m : s.store().order()) store.upsert(*s.store().get(m));
  MailState out(s.accounts(), std::move(store), nullptr);
  // Folder, query, selection and clock live on MailState rather than in the store, so they are
  // copied one by one; leaving one out would make the fresh panes show another view.
  out.folder = s.folder;
  out.search_query = s.search_query;
  out.selected = s.selected;
  out.now_minutes = s.now_minutes;
  return out;
}

// One renderer and theme serve both the kept and the fresh panes, scaled alike, so any difference
// in the paints comes from the panes themselves.
struct Painter {
  zelk_ui::TestTextRenderer text;
  zelk_ui::Theme theme = zelk_ui::Theme::dark();

  explicit Painter(float text_scale) {
    text.set_text_scale(text_scale);
    theme.text_scale = text_scale;
  }
  // Controls are laid out again before each draw, so a pane paints against the state as it stands
  // now rather than as it stood at its last layout.
  zelk_ui::RecordingScene paint(mail::pane::Pane& pane) {
    zelk_ui::RecordingScene scene;
    zelk_ui::DrawContext cx;
    pane.layout_controls();
    pane.draw(scene, zelk_ui::Affine::identity(), text, theme, cx);
    return scene;
  }
};

TEST(PaneCaches, KeptPanesPaintWhatFreshPanesPaintAfterEveryChange) {
  struct Case {
    const char* name;
    std::function<void(MailState&)> change;
  };
  // Each case changes one thing the panes show: a flag, membership of the folder, the message set,
  // a body's content, or the view (selection, folder, query).
  const Case cases[] = {
      {"read flag", [](MailState& s) { s.store().set_read(id(1), true); }},
      {"star", [](MailState& s) { (void)s.store().toggle_starred(id(3)); }},
      {"moved out of the folder",
       [](MailState& s) { s.store().set_folder(id(3), FolderRole::Archive); }},
      {"new message", [](MailState& s) { s.store().upsert(message(4, 120, "News", "Fresh")); }},
      {"removed", [](MailState& s) { s.store().remove(id(2)); }},
      // The same number of bytes, the lines broken elsewhere.
      {"text body replaced by one as long",
       [](MailState& s) {
         s.store().upsert(message(1, 100, "Plan", "first\nline second line that is longer\nend"));
       }},
      {"HTML body replaced by one as long",
       [](MailState& s) {
         // Only content changes, not length: "noon" becomes "nine" and "river" becomes "ferry",
         // four and five letters each.
         s.store().upsert(message(2, 90, "Lunch", "", "<p>Lunch at nine</p><p>by the ferry</p>"));
       }},
      {"other selection", [](MailState& s) { s.selected = id(3); }},
      {"folder", [](MailState& s) { s.folder = FolderRole::Archive; }},
      {"search text", [](MailState& s) { s.search_query = "lunch"; }},
  };
  // Message 1 has a plain-text body and message 2 only HTML. Selecting each at two text scales
  // covers the reader's kept body and lines for both kinds, and measuring that depends on the
  // scale.
  for (const std::uint8_t selected : {std::uint8_t{1}, std::uint8_t{2}}) {
    for (const float scale : {1.0f, 1.5f}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << ", message " << int(selected)
                                          << " selected, text scale " << scale);
        Painter painter(scale);
        MailState start = initial_state();
        start.selected = id(selected);
        Panes kept(std::move(start));
        // This first paint fills what the kept panes keep before the change; without it there
        // would be nothing stale to compare against.
        for (auto* pane : {&kept.sidebar, &kept.list, &kept.reader}) (void)painter.paint(*pane);

        // The change goes through the shared state's write, which is the only way the kept panes
        // learn of it.
        kept.write([&](MailState& s) { c.change(s); });
        // The fresh panes are built from the state after the change, so they never saw the earlier
        // one.
        Panes fresh(kept.read([](const MailState& s) { return afresh(s); }));
        // Every pane is painted once before the compared paint, so anything a pane adjusts during
        // one frame and shows only in the next is settled on both sides.
        for (auto* pane : {&kept.sidebar, &kept.list, &kept.reader, &fresh.sidebar, &fresh.list,
                           &fresh.reader}) {
          (void)painter.paint(*pane);
        }
        const std::pair<mail::pane::Pane*, mail::pane::Pane*> pairs[] = {
            {&kept.sidebar, &fresh.sidebar},
            {&kept.list, &fresh.list},
            {&kept.reader, &fresh.reader}};
        for (const auto& [old_pane, new_pane] : pairs) {
          // The widget name tells which of the three pane pairs differed.
          EXPECT_EQ(difference(painter.paint(*old_pane), painter.paint(*new_pane)), std::nullopt)
              << old_pane->widget_name();
        }
      }
    }
  }
}

}  // namespace
