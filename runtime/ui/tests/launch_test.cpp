/*
 * Tests the launch path from command line to frame loop: launch::run reads options and an optional
 * input script, builds a session and drives a host whose FrameLoop lays out, paints, shows
 * tooltips and saves the document. Most tests build the app from testing::probe_spec, whose probe
 * widget records syncs, layouts, draws, input events, modifiers and semantic actions in a
 * ProbeLog, so the assertions count entries there rather than reading pixels. Time moves only
 * through host.wait and draw_frame, which is how wake-ups, the tooltip delay and the once-a-second
 * save are checked. Giving a config_root makes the document slot write a file, while a scene
 * session keeps its document in memory.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/atomic_file.hpp"
#include "base/log.hpp"
#include "document/document.hpp"
#include "identity/instance_lock.hpp"
#include "launch_fixture.hpp"
#include "support/temp_dir.hpp"
#include "ui/hosts/headless_host.hpp"
#include "ui/launch/frame_loop.hpp"
#include "ui/launch/run.hpp"
#include "ui/launch/script.hpp"
#include "ui/launch/session.hpp"
#include "ui/recording_scene.hpp"
#include "ui/test_text.hpp"

namespace zelk_ui {
namespace {

using testing::ProbeLog;

// Depth-first search of the accessibility tree JSON. A node is checked before its children, so the
// first match in document order is returned, and nullptr when no node carries that semantic_id.
const nlohmann::json* find_id(const nlohmann::json& node, std::string_view id) {
  if (node.contains("semantic_id") && node["semantic_id"] == id) return &node;
  for (const auto& child : node["children"]) {
    if (const auto* hit = find_id(child, id)) return hit;
  }
  return nullptr;
}

TEST(HeadlessLaunch, WritesPngOfTheSceneSizeAndTheAccessibilityTree) {
  test_support::TempDir dir;
  ProbeLog log;
  const auto png = dir.path() / "frame.png";
  const auto a11y = dir.path() / "tree.json";
  // At --scale 2 the PNG is written in physical pixels, which is why the size checks below expect
  // 640 by 400.
  const int status = launch::run(testing::probe_spec(log),
                                 {"--headless", "--scene", "small", "--scale", "2", "--frames", "3",
                                  "--png", png.string(), "--a11y", a11y.string()});
  ASSERT_EQ(status, 0);
  const auto size = testing::png_size(png);
  EXPECT_EQ(size.width, 640);
  EXPECT_EQ(size.height, 400);
  // Three frames ran; after the first nothing changed, so the surface kept that picture.
  EXPECT_EQ(log.syncs, 3);
  EXPECT_EQ(log.draws, 1);
  auto text = base::read_file(a11y);
  ASSERT_TRUE(text);
  const auto tree = nlohmann::json::parse(*text);
  const auto* toggle = find_id(tree, "mail.bulk:toggle");
  ASSERT_NE(toggle, nullptr);
  // The node number is compared as a fixed string, so any change to how nodes are numbered fails
  // this check.
  EXPECT_EQ((*toggle)["node_number"], "604c6fb7284492af");
  EXPECT_EQ((*toggle)["bounds"], nlohmann::json::array({20.0, 12.0, 52.0, 44.0}));
}

TEST(HeadlessLaunch, RefusesBadOptionsAndScripts) {
  test_support::TempDir dir;
  ProbeLog log;
  const auto script = dir.path() / "bad.txt";
  ASSERT_TRUE(base::write_file_atomically(script, "move 1 2\njump 3\n"));
  const auto large = dir.path() / "large.txt";
  // One byte over kMaxScriptBytes, so the file is refused for its size alone and its content never
  // matters.
  ASSERT_TRUE(base::write_file_atomically(large, std::string(launch::kMaxScriptBytes + 1, '#')));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int expected;
  };
  // Every malformed option or script is a usage error and returns 2, whether the fault is on the
  // command line or inside the script file.
  const Case cases[] = {
      {"unknown option", {"--headless", "--fly"}, 2},
      {"missing value", {"--headless", "--png"}, 2},
      {"bad frame count", {"--headless", "--frames", "x"}, 2},
      {"scale out of range", {"--headless", "--scale", "0"}, 2},
      {"bad script line", {"--headless", "--scene", "wide", "--script", script.string()}, 2},
      {"script too large", {"--headless", "--scene", "wide", "--script", large.string()}, 2},
      {"missing script",
       {"--headless", "--scene", "wide", "--script", (dir.path() / "none").string()},
       2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(launch::run(testing::probe_spec(log), c.args), c.expected) << c.name;
  // A spec that declines to launch returns 1 instead, so a refused launch stays distinguishable
  // from a bad command line.
  auto spec = testing::probe_spec(log);
  spec.may_launch = [] { return false; };
  EXPECT_EQ(launch::run(spec, {"--headless", "--scene", "wide"}), 1);
}

TEST(ScriptReplay, ReachesTheWidgetAsContractEvents) {
  test_support::TempDir dir;
  ProbeLog log;
  const auto script = dir.path() / "input.txt";
  ASSERT_TRUE(base::write_file_atomically(script,
                                          "# pointer in physical pixels, scale 2\n"
                                          "move 100 50\n"
                                          "press\n"
                                          "release other\n"
                                          "pointer-lost\n"
                                          "key Escape\n"
                                          "key a ctrl shift\n"
                                          "type hé\n"
                                          "scroll lines 0 -2\n"
                                          "scroll pixels 0 30\n"
                                          "action mail.bulk:toggle\n"
                                          "action probe:save set hello world\n"
                                          "action probe:save expand\n"));
  // Scale 2 makes the script's physical coordinates halve, so "move 100 50" arrives as logical
  // (50, 25).
  ASSERT_EQ(launch::run(testing::probe_spec(log), {"--headless", "--scene", "wide", "--scale", "2",
                                                   "--script", script.string()}),
            0);
  // Each key line becomes a press followed by a release, and "type" gives one pair per character,
  // so "hé" adds four entries and é counts as one character. Action lines never appear here; they
  // go to log.actions instead.
  const std::vector<std::string> expected{
      "move 100 50 @50,25",     "button primary pressed", "button other released",
      "pointer lost",           "key press Escape",       "key release Escape",
      "key press text \"a\"",   "key release text \"a\"", "key press text \"h\"",
      "key release text \"h\"", "key press text \"é\"",   "key release text \"é\"",
      "scroll lines 0 -2",      "scroll pixels 0 30",
  };
  EXPECT_EQ(log.events, expected);
  ASSERT_EQ(log.modifiers.size(), expected.size());
  // Entry 6 is the press of "a" sent with ctrl and shift. Entry 8, the first typed character,
  // carries no control modifier.
  EXPECT_TRUE(log.modifiers[6].control && log.modifiers[6].shift && log.modifiers[6].shortcut());
  EXPECT_FALSE(log.modifiers[8].control);
  ASSERT_EQ(log.actions.size(), 3u);
  EXPECT_EQ(log.actions[0], (SemanticAction{"mail.bulk:toggle", Invocation::Activate}));
  EXPECT_EQ(log.actions[1], (SemanticAction{"probe:save", SetValue{"hello world"}}));
  EXPECT_EQ(log.actions[2], (SemanticAction{"probe:save", Invocation::Expand}));
}

TEST(ScriptReplay, ScrollAndPointerConversionsUseTheScale) {
  const Scroll lines{LineDelta{0, -2}}, pixels{PixelDelta{0, 30}};
  // Two lines up come to -80 at scale 2, while 30 pixels are divided by the scale and give 15.
  EXPECT_EQ(lines.vertical_logical(2.0), -80.0);
  EXPECT_EQ(pixels.vertical_logical(2.0), 15.0);
  // A scale that cannot convert counts as 1 instead of dividing by it.
  for (const double unusable : {0.0, -2.0, std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(pixels.vertical_logical(unusable), 30.0) << unusable;
    EXPECT_EQ((PointerMove{Point{40, 20}}.logical(unusable)), (Point{40, 20})) << unusable;
  }
  // "pick" takes the rest of the line as its path, spaces included. "pick-cancel" parses as a
  // ScriptPick whose path is empty.
  auto parsed =
      launch::parse_script("pick /tmp/a file.txt\npick-cancel\nwait 20\nframes 2\nquit\n");
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->size(), 5u);
  EXPECT_EQ(std::get<launch::ScriptPick>((*parsed)[0]).path,
            std::filesystem::path("/tmp/a file.txt"));
  EXPECT_FALSE(std::get<launch::ScriptPick>((*parsed)[1]).path);
  struct Case {
    const char* name;
    const char* line;
  };
  const Case bad[] = {{"move without y", "move 1"},  {"not a number", "move a b"},
                      {"unknown key", "key Hyper"},  {"bad modifier", "key a meta"},
                      {"bad kind", "action x poke"}, {"bad scroll", "scroll pages 0 1"},
                      {"huge wait", "wait 99999999"}};
  // A single bad line makes the whole script fail to parse.
  for (const auto& c : bad) EXPECT_FALSE(launch::parse_script(c.line)) << c.name;
  // One line of typing just over the limit would otherwise become millions of key events.
  const std::string typing = "type " + std::string(launch::kMaxScriptBytes, 'a');
  const auto refused = launch::parse_script(typing);
  ASSERT_FALSE(refused);
  // The typing line is kMaxScriptBytes plus the five bytes of "type ", and the error names the
  // size rather than the line.
  EXPECT_EQ(refused.error(), "script too large");
  EXPECT_TRUE(launch::parse_script(typing.substr(0, 1000)));
}

TEST(FrameLoop, LaysOutOnlyWhenDirtyAndLendsTheDocument) {
  ProbeLog log;
  launch::LaunchOptions options;
  options.scene = "wide";
  auto session = launch::build_session(testing::probe_spec(log), options);
  ASSERT_TRUE(session);
  EXPECT_EQ((*session)->app.window_title(), "Probe");
  hosts::HeadlessHost host(**session, std::make_unique<TestTextRenderer>());
  // Two frames with nothing changed between them lay out once. The pointer move then triggers a
  // layout during dispatch itself, before any frame is drawn, and leaves no frame pending.
  host.draw_frame();
  host.draw_frame();
  EXPECT_EQ(log.layouts, 1);
  host.dispatch(PointerMove{Point{30, 20}}, {});
  EXPECT_EQ(log.layouts, 2);
  EXPECT_FALSE(host.loop().wants_frame());
  // A wake-up in the future is honoured by waiting, not by spinning.
  const int draws = log.draws;
  static_cast<testing::ProbeWidget&>(host.loop().root())
      .set_wakeup(host.now() + std::chrono::milliseconds(500));
  // 100 ms into a 500 ms wake-up nothing is drawn. After 550 ms in total exactly one draw has
  // happened.
  host.wait(std::chrono::milliseconds(100));
  EXPECT_EQ(log.draws, draws);
  host.wait(std::chrono::milliseconds(450));
  EXPECT_EQ(log.draws, draws + 1);
}

// The window is cleared before the root paints, unless the root fills all of it with the same
// opaque colour itself.
TEST(FrameLoop, ClearsTheWindowUnlessTheRootPaintsItsOwnBackground) {
  // Root widget that reports paints_own_background as given and fills its bounds with the theme's
  // list background.
  class Background final : public Widget {
   public:
    Background(bool own, Rect bounds) : own_(own), bounds_(bounds) {}
    bool paints_own_background() const override { return own_; }
    Rect bounds_rect() const override { return bounds_; }
    void draw(Scene& scene, const Affine& t, TextRenderer&, const Theme& theme,
              DrawContext&) override {
      scene.fill_rect(t, bounds_, theme.list_background);
    }

   private:
    bool own_;
    Rect bounds_;
  };
  struct Case {
    const char* name;
    bool own;
    Rect bounds;
    float alpha;
    std::size_t fills;
  };
  const Rect window{0, 0, 200, 100};
  // fills is the expected number of recorded fills: 2 for a clear plus the root's own fill, 1 when
  // the root's opaque full-window fill replaces the clear. Either way the first fill covers the
  // whole window.
  const Case cases[] = {
      {"a root that paints no background of its own", false, window, 1, 2},
      {"a root that covers the window", true, window, 1, 1},
      {"a root smaller than the window", true, {0, 0, 200, 60}, 1, 2},
      {"a translucent background", true, window, 0.5f, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Theme theme = Theme::dark();
    // The root fills with list_background, so lowering its alpha makes that fill translucent.
    theme.list_background.a = c.alpha;
    launch::FrameLoop loop(std::make_unique<Background>(c.own, c.bounds),
                           launch::DocumentSlot::in_memory(), theme, Size{200, 100}, 1.0);
    RecordingScene scene;
    TestTextRenderer text;
    loop.frame(scene, text, Instant{});
    ASSERT_EQ(scene.ops().size(), c.fills);
    EXPECT_EQ(scene.ops().front().rect, window);
  }
}

TEST(FrameLoop, PaintsOnlyWhenSomethingMayLookDifferent) {
  ProbeLog log;
  launch::LaunchOptions options;
  options.scene = "wide";
  auto session = launch::build_session(testing::probe_spec(log), options);
  ASSERT_TRUE(session);
  hosts::HeadlessHost host(**session, std::make_unique<TestTextRenderer>());
  auto& loop = host.loop();
  host.draw_frame();
  // After the first frame, further unchanged frames add no paint, even though the probe still
  // syncs on every frame.
  const auto painted = loop.paints();
  host.draw_frame();
  host.draw_frame();
  EXPECT_EQ(loop.paints(), painted);
  EXPECT_EQ(log.syncs, 3);

  struct Case {
    const char* name;
    std::function<void()> change;
  };
  auto& probe = static_cast<testing::ProbeWidget&>(loop.root());
  const Case cases[] = {
      {"pointer move",
       [&] {
         loop.dispatch(PointerMove{Point{5, 5}}, {}, host.now());
       }},
      {"requested wake-up", [&] { probe.set_wakeup(host.now()); }},
      {"new surface size",
       [&] {
         // A new surface size alone, with nothing else changed, must cause a repaint.
         loop.resize(Size{500, 300}, 1.0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two frames with the wake-up cleared leave nothing pending. The single change that follows
    // must then cause exactly one paint.
    host.draw_frame();  // settles the previous case
    probe.set_wakeup(std::nullopt);
    host.draw_frame();
    const auto before = loop.paints();
    c.change();
    host.draw_frame();
    EXPECT_EQ(loop.paints(), before + 1);
  }
}

TEST(FrameLoop, ShowsTheTooltipOfARestingPointerAndHidesItOnInput) {
  ProbeLog log;
  launch::LaunchOptions options;
  options.scene = "wide";
  options.scale = 2.0;
  auto session = launch::build_session(testing::probe_spec(log), options);
  ASSERT_TRUE(session);
  hosts::HeadlessHost host(**session, std::make_unique<TestTextRenderer>());
  host.draw_frame();
  host.dispatch(PointerMove{Point{60, 50}}, {});  // logical (30, 25): over the probe's toggle
  EXPECT_FALSE(host.loop().shown_tooltip());
  // The tooltip appears only after the pointer has rested; 700 ms is long enough, while
  // dispatching the move alone shows none.
  host.wait(std::chrono::milliseconds(700));
  EXPECT_EQ(host.loop().shown_tooltip(), "Select messages for bulk actions (X)");
  // Any button press hides a shown tooltip.
  host.dispatch(PointerButton{PointerButtonKind::Primary, ButtonState::Pressed}, {});
  EXPECT_FALSE(host.loop().shown_tooltip());
  // Resting where there is no tooltip asks once and then stops asking for frames.
  host.dispatch(PointerMove{Point{900, 700}}, {});
  host.wait(std::chrono::milliseconds(700));
  EXPECT_FALSE(host.loop().shown_tooltip());
  const int draws = log.draws;
  // After the one check for a tooltip there, a further two seconds of waiting draw nothing.
  host.wait(std::chrono::milliseconds(2000));
  EXPECT_EQ(log.draws, draws);
}

// A configuration root given relative to where Mail was started, in any spelling, is created
// there and used.
TEST(HeadlessLaunch, ARelativeConfigurationRootThatDoesNotExistYetIsCreated) {
  test_support::TempDir dir;
  test_support::ScopedEnv root_env{"ZELK_CONFIG_ROOT", nullptr};
  const std::filesystem::path started_in = std::filesystem::current_path();
  // Relative roots are resolved against this temporary working directory. The loop uses EXPECT
  // only, so the original directory is always restored at the end.
  std::filesystem::current_path(dir.path());
  for (const char* root : {"newroot", "./dotted", "nested/deeper"}) {
    ProbeLog log;
    const int status = launch::run(testing::probe_spec(log),
                                   {"--headless", "--config-root", root, "--png", "frame.png"});
    EXPECT_EQ(status, 0) << root;
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / root)) << root;
    // The document is created under the new root at the probe app's document path, proving the
    // root was used and not only created.
    EXPECT_TRUE(std::filesystem::exists(persist::document_path(dir.path() / root, "so.zelk.probe")))
        << root;
  }
  std::filesystem::current_path(started_in);
}

// A launch that stops before its window opens (a second instance) is also told in a message box
// when it would have opened a window: started from a desktop menu, nobody reads stderr.
TEST(LaunchFailure, IsShownInAMessageBoxOnlyWhenAWindowWouldHaveOpened) {
  test_support::TempDir dir;
  test_support::ScopedEnv root_env{"ZELK_CONFIG_ROOT", dir.path().c_str()};
  test_support::ScopedEnv display{"DISPLAY", ":99"};
  // Holding the instance lock on the same root makes each launch below find another instance
  // already running.
  auto held = zelk_identity::InstanceLock::acquire(dir.path());
  ASSERT_TRUE(held) << held.error();
  ProbeLog log;
  launch::LaunchSpec spec = testing::probe_spec(log);
  spec.name = "Probe";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool boxed;
  };
  const Case cases[] = {
      {"windowed", {"--config-root", dir.path().string()}, true},
      {"headless",
       {"--headless", "--config-root", dir.path().string(), "--png",
        (dir.path() / "x.png").string()},
       false},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> shown;
    // The callback collects each message box as a title and text pair instead of showing it.
    const int status =
        launch::run(spec, c.args, [&](const std::string& title, const std::string& text) {
          shown.emplace_back(title, text);
        });
    EXPECT_EQ(status, 1) << c.name;
    // Both launches fail with status 1, but only the windowed one shows a box, titled with
    // spec.name. The headless one reports nothing in a box.
    ASSERT_EQ(shown.size(), c.boxed ? 1u : 0u) << c.name;
    if (c.boxed) {
      EXPECT_EQ(shown[0].first, "Probe");
      EXPECT_TRUE(shown[0].second.starts_with("another instance is already running"))
          << shown[0].second;
    }
  }
  EXPECT_EQ(log.draws, 0) << "no window was painted";
}

// A change made within a second of the last save waits for that second; the loop is told when,
// so it is written even if no input or frame follows, and the loop is not woken once it is.
TEST(DocumentPersistence, AChangeWaitingForItsSecondIsSavedWithoutFurtherInput) {
  test_support::TempDir dir;
  ProbeLog log;
  launch::LaunchOptions options;
  options.config_root = dir.path();
  auto session = launch::build_session(testing::probe_spec(log), options);
  ASSERT_TRUE(session);
  hosts::HeadlessHost host(**session, std::make_unique<TestTextRenderer>());
  host.draw_frame();
  auto& slot = host.loop().document();
  const std::size_t base = slot.saves();
  // The first frame saved the document, so the change below falls within a second of that save and
  // is held back.
  const Instant saved_at = host.now();
  ASSERT_TRUE(host.perform({"probe:save", SetValue{"later"}}));
  EXPECT_EQ(slot.saves(), base);
  const auto wake = host.loop().next_wakeup();
  ASSERT_TRUE(wake);
  EXPECT_LE(*wake, saved_at + std::chrono::seconds(1));
  // Rounding up to whole milliseconds keeps the wait from ending a fraction before the wake-up.
  host.wait(std::chrono::ceil<std::chrono::milliseconds>(*wake - host.now()));
  host.draw_frame();
  EXPECT_EQ(slot.saves(), base + 1);
  // flush settles the write, and the bounded loop then consumes at most two remaining wake-ups
  // before requiring that none are left.
  host.loop().document().flush();
  // One more look reads the write's outcome; then nothing is left to wake for.
  for (int i = 0; i < 2 && host.loop().next_wakeup(); ++i) {
    host.wait(
        std::chrono::ceil<std::chrono::milliseconds>(*host.loop().next_wakeup() - host.now()));
    host.draw_frame();
  }
  EXPECT_FALSE(host.loop().next_wakeup());
  EXPECT_EQ(slot.saves(), base + 1);
  // Reloading the file from disk proves the delayed value was actually written.
  auto loaded =
      zelk_document::Document::load_from_file(persist::document_path(dir.path(), "so.zelk.probe"));
  ASSERT_TRUE(loaded);
  auto value = loaded->get(zelk_document::ROOT, std::string("probe"));
  ASSERT_TRUE(value && *value);
  EXPECT_EQ(std::get<std::string>(std::get<zelk_document::Scalar>(**value)), "later");
}

TEST(DocumentPersistence, SavesChangedHeadsAtMostOnceASecondAndAtExit) {
  test_support::TempDir dir;
  ProbeLog log;
  launch::LaunchOptions options;
  options.config_root = dir.path();
  auto session = launch::build_session(testing::probe_spec(log), options);
  ASSERT_TRUE(session);
  hosts::HeadlessHost host(**session, std::make_unique<TestTextRenderer>());
  host.draw_frame();
  auto& slot = host.loop().document();
  ASSERT_TRUE(slot.is_persisted());
  // The first frame creates the file; from then on a change is saved at most once a second.
  const std::size_t base = slot.saves();
  ASSERT_TRUE(host.perform({"probe:save", SetValue{"one"}}));
  EXPECT_EQ(slot.saves(), base);
  // 1100 ms passes the one-second limit, so the next frame writes the change.
  host.wait(std::chrono::milliseconds(1100));
  host.draw_frame();
  EXPECT_EQ(slot.saves(), base + 1);
  host.draw_frame();
  host.wait(std::chrono::milliseconds(1100));
  host.draw_frame();
  // A second interval with no change writes nothing, so saves follow changes, not the clock.
  EXPECT_EQ(slot.saves(), base + 1);  // nothing changed since
  ASSERT_TRUE(host.perform({"probe:save", SetValue{"three"}}));
  ASSERT_TRUE(host.perform({"probe:save", SetValue{"four"}}));
  // More than a second has passed since the last save, so the count rises by one. A later change
  // waits for the next second.
  EXPECT_EQ(slot.saves(), base + 2);
  ASSERT_TRUE(host.perform({"probe:save", SetValue{"three"}}));
  EXPECT_EQ(slot.saves(), base + 2);
  // finish writes the pending change at exit, and the file ends up holding the last value set,
  // "three".
  host.loop().finish(host.now());
  EXPECT_EQ(slot.saves(), base + 3);
  auto bytes = base::read_file(persist::document_path(dir.path(), "so.zelk.probe"));
  ASSERT_TRUE(bytes);
  auto loaded = zelk_document::Document::load(*bytes);
  ASSERT_TRUE(loaded);
  auto value = loaded->get(zelk_document::ROOT, std::string("probe"));
  ASSERT_TRUE(value && *value);
  EXPECT_EQ(std::get<std::string>(std::get<zelk_document::Scalar>(**value)), "three");

  // Scenes work on an in-memory document and never write a file.
  test_support::TempDir scene_dir;
  options.scene = "wide";
  options.config_root = scene_dir.path();
  auto scene = launch::build_session(testing::probe_spec(log), options);
  ASSERT_TRUE(scene);
  hosts::HeadlessHost scene_host(**scene, std::make_unique<TestTextRenderer>());
  ASSERT_TRUE(scene_host.perform({"probe:save", SetValue{"x"}}));
  // Nothing saves its changes, so it keeps none: only the content.
  zelk_document::Document& scene_doc = scene_host.loop().document().document();
  // The scene document never saves, so it keeps no history. It still holds the written content.
  EXPECT_TRUE(scene_doc.history().empty());
  auto written = scene_doc.get(zelk_document::ROOT, std::string("probe"));
  ASSERT_TRUE(written && *written);
  EXPECT_EQ(std::get<std::string>(std::get<zelk_document::Scalar>(**written)), "x");
  scene_host.loop().finish(scene_host.now());
  EXPECT_FALSE(std::filesystem::exists(persist::document_path(scene_dir.path(), "so.zelk.probe")));
}

TEST(DocumentPersistence, AFailingSaveKeepsRunningAndIsRetriedOncePerSecond) {
  test_support::TempDir dir;
  ProbeLog log;
  launch::LaunchOptions options;
  options.config_root = dir.path();
  auto session = launch::build_session(testing::probe_spec(log), options);
  ASSERT_TRUE(session);
  // The documents folder turns into a file: every save now fails.
  std::filesystem::remove_all(dir.path() / "documents");
  ASSERT_TRUE(base::write_file_atomically(dir.path() / "documents", "not a folder"));
  base::log::Capture capture;
  hosts::HeadlessHost host(**session, std::make_unique<TestTextRenderer>());
  ASSERT_TRUE(host.perform({"probe:save", SetValue{"kept in memory"}}));
  for (int i = 0; i < 200; ++i) host.draw_frame();  // about three seconds of frames
  auto& slot = host.loop().document();
  // The first write and at most one retry a second after each failure came back.
  EXPECT_GE(slot.saves(), 1u);
  // About three seconds of frames allow the first attempt plus about one retry per second, so no
  // more than four attempts are counted.
  EXPECT_LE(slot.saves(), 4u);
  host.loop().finish(host.now());
  EXPECT_TRUE(slot.last_error());
  std::size_t errors = 0;
  for (const auto& r : capture.records()) errors += r.message == "document save failed" ? 1u : 0u;
  // Repeated failures are logged once, not once per retry.
  EXPECT_EQ(errors, 1u);
  // The document itself still holds the change.
  auto value = slot.document().get(zelk_document::ROOT, std::string("probe"));
  ASSERT_TRUE(value && *value);
}

}  // namespace
}  // namespace zelk_ui
