// The launch scenes run headless as a user would start them: every name paints a window of its
// size, and the scenes with presets show what they promise.
#include <cairo.h>
#include <gtest/gtest.h>

#include "app/mail_app.hpp"
#include "scenes/launch_scenes.hpp"
#include "scenes/mail_launch_spec.hpp"
#include "support/temp_dir.hpp"
#include "ui/hosts/headless_host.hpp"
#include "ui/launch/run.hpp"
#include "ui/launch/session.hpp"

namespace {

using zelk_ui::AccessNode;
using zelk_ui::AccessRole;

// Width and height read back from a PNG. Both stay 0 when the file cannot be loaded, so a missing
// or broken image compares unequal to any real scene size.
struct PngSize {
  int width = 0;
  int height = 0;
  bool operator==(const PngSize&) const = default;
};

// Reads the size through cairo's PNG loader. On failure cairo returns an error surface rather than
// an image, so the size is taken only on success, but the surface is destroyed on both paths.
PngSize png_size(const std::filesystem::path& path) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  PngSize out;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    out = {cairo_image_surface_get_width(s), cairo_image_surface_get_height(s)};
  }
  cairo_surface_destroy(s);
  return out;
}

// One named scene started headless through the mail launch spec, with a headless host attached and
// one frame already drawn. `session` is declared before `host`, so the host, which is built from
// `*session`, is destroyed first.
struct SceneRun {
  std::unique_ptr<zelk_ui::launch::Session> session;
  std::unique_ptr<zelk_ui::hosts::HeadlessHost> host;

  explicit SceneRun(const std::string& name) {
    zelk_ui::launch::LaunchOptions options;
    options.scene = name;
    options.headless = true;
    auto built = zelk_ui::launch::build_session(mail::scenes::mail_launch_spec(), options);
    // A scene that fails to build throws with the builder's error text, so the test stops there
    // instead of running on a null session.
    if (!built) throw std::runtime_error(built.error());
    session = std::move(*built);
    host = std::make_unique<zelk_ui::hosts::HeadlessHost>(*session);
    // The first frame is drawn here so that layout and the accessibility tree exist before any
    // test reads them.
    host->draw_frame();
  }
  // Returns a copy of the accessibility tree of the loop's root widget as it stands at the time of
  // the call; later frames need a fresh call.
  AccessNode tree() const { return *zelk_ui::accessibility_tree(session->loop->root()); }
  // The dynamic_cast to a reference throws std::bad_cast if the root widget is not a MailApp.
  mail::app::MailApp& app() { return dynamic_cast<mail::app::MailApp&>(session->loop->root()); }
};

// Searches only the direct children, in order, and returns the first with the role, or nullptr
// when none has it.
const AccessNode* child_with_role(const AccessNode& node, AccessRole role) {
  for (const AccessNode& c : node.children()) {
    if (c.role() == role) return &c;
  }
  return nullptr;
}

TEST(LaunchScenes, EveryNamePaintsItsWindowSizeAndAnUnknownOneTheDefault) {
  test_support::TempDir dir;
  std::vector<std::pair<std::string, PngSize>> expected;
  // Expected sizes come from the scene table itself, cast to int to match PngSize, so a new scene
  // is covered without editing this test.
  for (const auto& scene : mail::scenes::kLaunchScenes) {
    expected.emplace_back(std::string(scene.name), PngSize{static_cast<int>(scene.size.width),
                                                           static_cast<int>(scene.size.height)});
  }
  // A name not in the table falls back to the default window, expected at 1280 by 800.
  expected.emplace_back("no-such-scene", PngSize{1280, 800});
  for (const auto& [name, size] : expected) {
    SCOPED_TRACE(name);
    const auto png = dir / (name + ".png");
    // Goes through the same argument parsing as a command-line start, writing the painted window
    // to a PNG named after the scene.
    const int status = zelk_ui::launch::run(mail::scenes::mail_launch_spec(),
                                            {"--scene", name, "--headless", "--png", png.string()});
    EXPECT_EQ(status, 0);
    // If no PNG was written, png_size yields 0 by 0, which fails here against any table size.
    EXPECT_EQ(png_size(png), size);
  }
}

TEST(LaunchScenes, FirstRunWelcomesAndItsButtonReachesTheWelcomeScreen) {
  SceneRun run("firstrun");
  const AccessNode tree = run.tree();
  EXPECT_EQ(tree.role(), AccessRole::Application);
  EXPECT_EQ(tree.label(), "Mail");
  const AccessNode* welcome = child_with_role(tree, AccessRole::Group);
  ASSERT_NE(welcome, nullptr);
  EXPECT_EQ(welcome->label(), "Welcome to Mail");
  EXPECT_EQ(welcome->description(), "Add your email account to start reading and sending mail.");
  const AccessNode* button = tree.find("mail.add-account");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->role(), AccessRole::Button);
  EXPECT_EQ(button->label(), "Add account");

  // The host paints only when the window asks for a frame: the action must ask for the one that
  // opens the sheet.
  EXPECT_TRUE(run.host->perform({"mail.add-account", {}}));
  // The button opens the setup sheet, but it does not mark the welcome screen activated, start an
  // engine or put any message in the store.
  EXPECT_TRUE(run.app().setup().is_open());
  EXPECT_FALSE(run.app().welcome().activated());
  EXPECT_FALSE(run.app().has_engine());
  EXPECT_TRUE(run.app().state().read([](const mail::MailState& s) { return s.store().size(); }) ==
              0);
}

// The welcome screen takes every key, and its button takes no focus: Enter and Space press it,
// so a first run goes on without a pointer; other keys and Ctrl+Enter do nothing there.
TEST(LaunchScenes, FirstRunOpensTheSetupSheetFromTheKeyboard) {
  using zelk_ui::NamedKey;
  // One key with its modifiers, and whether it should open the setup sheet.
  struct Case {
    const char* name;
    zelk_ui::KeyEvent key;
    zelk_ui::Modifiers modifiers;
    bool opens;
  };
  const Case cases[] = {
      {"Enter", {zelk_ui::KeyState::Pressed, NamedKey::Enter}, {}, true},
      {"Space", {zelk_ui::KeyState::Pressed, NamedKey::Space}, {}, true},
      {"Ctrl+Enter", {zelk_ui::KeyState::Pressed, NamedKey::Enter}, {.control = true}, false},
      {"a letter", {zelk_ui::KeyState::Pressed, std::string("c")}, {}, false},
      {"Enter let go", {zelk_ui::KeyState::Released, NamedKey::Enter}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh scene for each case, so a sheet opened by one key cannot carry over into the next
    // case.
    SceneRun run("firstrun");
    ASSERT_TRUE(run.app().shows_welcome());
    run.host->dispatch(c.key, c.modifiers);
    // Drawing after the dispatch lets any frame the key asked for run before the sheet's state is
    // checked.
    run.host->draw_frame();
    EXPECT_EQ(run.app().setup().is_open(), c.opens);
    EXPECT_FALSE(run.app().welcome().activated());
  }
}

// The welcome screen does not see the pointer while the setup sheet is over it: a click where
// the pointer rests once the sheet is gone acts there, not on the button it last left.
TEST(LaunchScenes, FirstRunAPressAfterTheSheetClosesActsWhereThePointerIsNow) {
  SceneRun run("firstrun");
  const auto click = [&] {
    run.host->dispatch(zelk_ui::PointerButton{}, {});
    run.host->dispatch(
        zelk_ui::PointerButton{zelk_ui::PointerButtonKind::Primary, zelk_ui::ButtonState::Released},
        {});
    run.host->draw_frame();
  };
  // The welcome button's rectangle is optional; its centre is where the pointer rests for the
  // first click.
  const auto button = run.app().welcome().action_rect();
  ASSERT_TRUE(button);
  run.host->dispatch(zelk_ui::PointerMove{button->center()}, {});
  click();
  ASSERT_TRUE(run.app().setup().is_open());
  // The pointer is moved 200 below the button's y1 edge while the sheet is still open, so the
  // welcome screen never sees this move. Escape then closes the sheet.
  run.host->dispatch(zelk_ui::PointerMove{{button->center().x, button->y1 + 200}}, {});
  run.host->dispatch(zelk_ui::KeyEvent{zelk_ui::KeyState::Pressed, zelk_ui::NamedKey::Escape}, {});
  run.host->draw_frame();
  ASSERT_FALSE(run.app().setup().is_open());
  click();
  // If the welcome screen still held the hover it last had over the button, this click would
  // reopen the sheet.
  EXPECT_FALSE(run.app().setup().is_open()) << "a click below the button opened the sheet";
}

TEST(LaunchScenes, TheStartHookNamesTheWindowAndRegistersTheMailActions) {
  // Any scene runs the start hook; the wide one is used here.
  SceneRun run("wide");
  EXPECT_EQ(run.session->app.window_title(), "Mail");
  EXPECT_TRUE(run.session->app.action_registry().contains("mail.action"));
}

TEST(LaunchScenes, LoadingShowsProgressUntilTheStatusExpires) {
  SceneRun run("loading");
  AccessNode tree = run.tree();
  ASSERT_NE(child_with_role(tree, AccessRole::ProgressIndicator), nullptr);
  EXPECT_EQ(child_with_role(tree, AccessRole::ProgressIndicator)->label(), "Syncing mail");
  ASSERT_NE(child_with_role(tree, AccessRole::Status), nullptr);
  EXPECT_EQ(child_with_role(tree, AccessRole::Status)->label(), "Syncing Inbox…");

  // Waiting 3600 ms lets the status line expire, while the progress indicator stays in the tree.
  run.host->wait(std::chrono::milliseconds(3600));
  tree = run.tree();
  EXPECT_EQ(child_with_role(tree, AccessRole::Status), nullptr);
  EXPECT_NE(child_with_role(tree, AccessRole::ProgressIndicator), nullptr);
}

TEST(LaunchScenes, OfflineAndEmptyShowTheirTexts) {
  SceneRun offline("offline");
  const AccessNode offline_tree = offline.tree();
  const AccessNode* status = child_with_role(offline_tree, AccessRole::Status);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->label(), "You’re offline · Showing downloaded mail");

  SceneRun empty("empty");
  // The empty scene holds no messages at all, not merely none in the visible folder.
  EXPECT_EQ(empty.app().state().read([](const mail::MailState& s) { return s.store().size(); }),
            0u);
  const AccessNode tree = empty.tree();
  const AccessNode* list = child_with_role(tree, AccessRole::List);
  ASSERT_NE(list, nullptr);
  // The empty list tells its state through its description rather than through a child row.
  EXPECT_EQ(list->description(), "No messages in Inbox");
}

TEST(LaunchScenes, NarrowPresetsShowOnePane) {
  struct Case {
    const char* scene;
    const char* view;
  };
  // Each narrow preset shows one pane, named in the root's description; the wide preset names all
  // three.
  for (const Case& c : {Case{"narrow", "message list"}, Case{"narrow_detail", "reading pane"},
                        Case{"narrow_drawer", "folder drawer"},
                        Case{"wide", "folders, message list, and reading pane"}}) {
    SCOPED_TRACE(c.scene);
    SceneRun run(c.scene);
    EXPECT_EQ(run.tree().description(), std::string("Current view: ") + c.view);
  }
}

TEST(LaunchScenes, TheSampleFolderGoesWithTheApplication) {
  std::filesystem::path dir;
  {
    // The app lives only inside this block, so its sample folder can be checked before and after
    // the app is destroyed.
    auto app = mail::scenes::build_scene_app("wide");
    ASSERT_TRUE(app->sample_directory() && app->sample_directory()->path());
    dir = *app->sample_directory()->path();
    EXPECT_TRUE(dir.filename().string().starts_with("zelk-mail-sample-"));
    EXPECT_TRUE(std::filesystem::is_directory(dir));
  }
  // Destroying the app removes the sample folder it created.
  EXPECT_FALSE(std::filesystem::exists(dir));
}

}  // namespace
