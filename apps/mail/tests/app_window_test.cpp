// The window-wide pieces that every surface reads: the layout flags, the dialog rectangle and the
// status toast's kind.
#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "ui/layout_tree.hpp"
#include "ui/services/image_store.hpp"
#include "ui/services/tests/image_fixtures.hpp"
#include "ui/theme.hpp"

namespace {

using app_fixture::make_app;

void lay_out(mail::app::MailApp& app, zelk_ui::Size window, float text_scale = 1.0f) {
  zelk_ui::Theme theme = zelk_ui::Theme::dark();
  theme.text_scale = text_scale;
  zelk_ui::LayoutTree tree;
  const zelk_ui::NodeId node = app.build_layout(tree, theme);
  ASSERT_TRUE(tree.compute(node, window));
  app.apply_layout(tree, node, 0, 0);
}

TEST(WindowLayout, NarrowBelowTheScaledCompactThreshold) {
  struct Case {
    const char* name;
    double width;
    float text_scale;
    bool narrow;
  };
  const Case cases[] = {
      {"one pixel below", 859, 1.0f, true},
      {"at the threshold", 860, 1.0f, false},
      {"scaled text raises it", 1074, 1.25f, true},
      {"scaled threshold reached", 1075, 1.25f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = make_app(state_fixture::state_of({}), false);
    lay_out(*a.app, {c.width, 700}, c.text_scale);
    a->state().read([&](const mail::MailState& s) {
      EXPECT_EQ(s.narrow_layout, c.narrow);
      EXPECT_EQ(s.sidebar_shown, !c.narrow);
      EXPECT_FALSE(s.detail_shown);
      EXPECT_EQ(s.toggle_rect.has_value(), c.narrow);
    });
  }
}

TEST(WindowLayout, TheDialogIsCentredAndFitsSmallWindows) {
  auto a = make_app(state_fixture::state_of({}), false);
  lay_out(*a.app, {300, 200});
  EXPECT_EQ(a->centered_dialog_rect(), (zelk_ui::Rect{20, 20, 280, 180}));
  lay_out(*a.app, {1280, 800});
  EXPECT_EQ(a->centered_dialog_rect(), (zelk_ui::Rect{430, 297, 850, 503}));
}

TEST(WindowLayout, OnlyTheFirstLayoutSnapsTheShell) {
  auto a = make_app(state_fixture::state_of({}), false);
  lay_out(*a.app, {560, 860});
  a->shell().show_detail();
  lay_out(*a.app, {560, 860});
  // A later layout lets the detail pane slide in rather than jump.
  EXPECT_LT(a->shell().detail_position(), 1.0);
  EXPECT_TRUE(a->state().read([](const mail::MailState& s) { return s.detail_shown; }));
}

// Picking a folder asks to close the drawer; a wide window has none, so its sidebar stays.
TEST(WindowLayout, ClosingTheDrawerHidesTheSidebarOnlyInANarrowWindow) {
  struct Case {
    const char* name;
    double width;
    bool drawer_opened;
    bool sidebar_after;
  };
  const Case cases[] = {
      {"wide window keeps its sidebar", 1280, false, true},
      {"narrow window closes its open drawer", 560, true, false},
      {"narrow window with the drawer closed stays so", 560, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = make_app(state_fixture::state_of({}), false);
    lay_out(*a.app, {c.width, 800});
    if (c.drawer_opened) {
      a->shell().open_drawer();
      lay_out(*a.app, {c.width, 800});
      ASSERT_TRUE(a->state().read([](const mail::MailState& s) { return s.sidebar_shown; }));
    }
    a.write([](mail::MailState& s) { s.push_request({mail::AppRequest::CloseDrawer{}}); });
    a->apply_queued_operations();
    lay_out(*a.app, {c.width, 800});
    EXPECT_EQ(a->state().read([](const mail::MailState& s) { return s.sidebar_shown; }),
              c.sidebar_after);
  }
}

// The toast shows the kind the line's source gave it. Words never decide it: a file, folder or
// account name in a successful line must not turn it into an error, a spinner or a warning.
TEST(StatusToast, TheKindIsTheSourcesAndNeverTheWords) {
  using mail::StatusLine;
  using zelk_ui::ToastKind;
  struct Case {
    StatusLine status;
    ToastKind kind;
  };
  const Case cases[] = {
      {StatusLine::failure("Couldn’t remove account: locked"), ToastKind::Error},
      {StatusLine::failure("fetch: connection lost"), ToastKind::Error},
      {StatusLine::progress("Syncing…"), ToastKind::Progress},
      {StatusLine::warning("You’re offline · Showing downloaded mail"), ToastKind::Warning},
      {"Delivered (1234 bytes)", ToastKind::Info},
      {"Attached failed-report.pdf", ToastKind::Info},
      {"Saved notes.txt to /home/me/sync/error-logs/notes.txt", ToastKind::Info},
      {"Connected offline-archive@example.test", ToastKind::Info},
      {"Opening hours.ics", ToastKind::Info},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mail::app::status_toast_kind(c.status), c.kind) << c.status;
  }
}

// An avatar that lands after the last paint must bring a frame of its own, or it would show only
// at the next input.
TEST(WindowFrames, APictureThatLandsAsksForAFrame) {
  auto images =
      std::make_shared<zelk_ui::ImageStore>([](std::string_view) -> std::optional<std::string> {
        return zelk_ui::testing::png_bytes(2, 2);
      });
  mail::MailState state(state_fixture::accounts_for("me@example.test"), images);
  auto a = make_app(std::move(state), false);
  a.frame();
  lay_out(*a.app, {1280, 800});
  a->clear_dirty();
  EXPECT_FALSE(a->is_dirty());
  EXPECT_EQ(images->get("https://avatars.example.test/a.png"), nullptr);
  ASSERT_TRUE(images->wait_idle(std::chrono::seconds(10)));
  EXPECT_TRUE(a->is_dirty());
  a->clear_dirty();
  EXPECT_FALSE(a->is_dirty());
}

}  // namespace
