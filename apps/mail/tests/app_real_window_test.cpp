// Mail in a real window on a private X server without a window manager, driven with real X input
// (xdotool) and read back through the accessibility tree it leaves when its window is closed, and
// through the X server's own copy of the window.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/json.hpp"
#include "scaled_image.hpp"
#include "support/poll.hpp"
#include "support/temp_dir.hpp"
#include "x_window.hpp"
#include "xvfb.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using base::json::Value;
using mail::testing::XWindow;

constexpr int kPatienceSeconds = 60;
constexpr auto kPatience = std::chrono::seconds(kPatienceSeconds);
constexpr auto kPoll = std::chrono::milliseconds(10);
constexpr int kScreenWidth = 2600;
constexpr int kScreenHeight = 1700;

// Polls `done` until it holds or the patience runs out.
template <typename F>
bool eventually(F done) {
  return test_support::poll_until(done, kPatience, kPoll);
}

pid_t spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// The exit status, or -1 when the process did not end in time (it is killed then).
int wait_for_exit(pid_t pid) {
  int status = 0;
  if (!eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run(const std::vector<std::string>& args) {
  const pid_t pid = spawn(args);
  return pid < 0 ? -1 : wait_for_exit(pid);
}

class MailWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new zelk_ui::testing::Xvfb(fmt_screen());
    if (server_->display()) ::setenv("DISPLAY", server_->display()->c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static std::string fmt_screen() {
    return std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
  }

  void SetUp() override {
    if (!server_->display()) GTEST_SKIP() << "Xvfb is not available";
    if (run({"xdotool", "version"}) != 0) GTEST_SKIP() << "xdotool is not available";
    x_.emplace(*server_->display());
    ASSERT_TRUE(x_->connected());
    // The pointer rests in a corner that no centred window covers, so nothing is hovered.
    ASSERT_EQ(run({"xdotool", "mousemove", "0", "0"}), 0);
  }

  // Starts Mail on `scene` and waits for its window.
  XWindow open(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {MAIL_EXECUTABLE};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = spawn(args);
    EXPECT_GT(pid_, 0);
    std::optional<XWindow> window;
    EXPECT_TRUE(eventually([&] { return (window = x_->window_of(pid_)).has_value(); }));
    return window.value_or(0);
  }

  int close(XWindow window) {
    x_->close(window);
    return wait_for_exit(pid_);
  }

  void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    ASSERT_EQ(run(args), 0);
  }

  // Clicks the middle of a field (given in logical pixels at scale 1) with an X button number.
  void click(XWindow window, const Value& bounds, const std::string& button = "1") {
    const int x = static_cast<int>((bounds[0].get<double>() + bounds[2].get<double>()) / 2);
    const int y = static_cast<int>((bounds[1].get<double>() + bounds[3].get<double>()) / 2);
    xdotool({"mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y),
             "click", button});
  }

  // Opens the composer and types its recipient, Dana; returns once the window shows all of it.
  void address_a_draft(XWindow window) {
    const mail::testing::Image list = x_->settled(window, kPatienceSeconds);
    ASSERT_FALSE(list.pixels.empty());
    xdotool({"windowfocus", std::to_string(window)});
    xdotool({"key", "c"});
    mail::testing::Image composer;
    ASSERT_TRUE(eventually([&] {
      composer = x_->settled(window, kPatienceSeconds);
      return !composer.pixels.empty() && composer.pixels != list.pixels;
    })) << "the composer never opened";
    xdotool({"type", "--delay", "0", kRecipient});
    // Keys still on their way when Mail is ended are lost with it: the window shows them first.
    ASSERT_TRUE(eventually([&] {
      const mail::testing::Image typed = x_->settled(window, kPatienceSeconds);
      return !typed.pixels.empty() && typed.pixels != composer.pixels;
    }));
  }

  static constexpr const char* kRecipient = "Dana Reyes <dana@example.org>";
  static zelk_ui::testing::Xvfb* server_;
  std::optional<mail::testing::XServer> x_;
  pid_t pid_ = -1;
  test_support::TempDir dir_;
};

zelk_ui::testing::Xvfb* MailWindow::server_ = nullptr;

const Value* find(const Value& node, std::string_view role, std::string_view label) {
  if (node["role"] == role && node["label"] == label) return &node;
  for (const Value& child : node["children"]) {
    if (const Value* hit = find(child, role, label)) return hit;
  }
  return nullptr;
}

std::optional<Value> read_tree(const fs::path& path) {
  auto text = base::read_file(path);
  if (!text) return std::nullopt;
  auto tree = base::json::parse(*text);
  if (!tree) return std::nullopt;
  return *tree;
}

TEST_F(MailWindow, FastTypingWithShiftGivesEachCharacterOnce) {
  const fs::path layout = dir_.path() / "layout.json", typed = dir_.path() / "typed.json";
  ASSERT_EQ(run({MAIL_EXECUTABLE, "--headless", "--scene", "setup_add", "--a11y", layout}), 0);
  const auto at_one = read_tree(layout);
  ASSERT_TRUE(at_one);
  const Value* name = find(*at_one, "text_field", "Display name");
  const Value* server = find(*at_one, "text_field", "IMAP server");
  ASSERT_TRUE(name && server);

  const XWindow window = open({"--scene", "setup_add", "--a11y", typed.string()});
  ASSERT_NE(window, 0u);
  ASSERT_FALSE(x_->settled(window, kPatienceSeconds).pixels.empty());
  xdotool({"windowfocus", std::to_string(window)});
  // No delay between keys: Shift and its letter reach the window in one batch.
  for (const auto& [field, text] :
       {std::pair{name, "Alice Example"}, std::pair{server, "Blue sky\"42"}}) {
    click(window, (*field)["bounds"]);
    xdotool({"key", "ctrl+a", "BackSpace"});
    xdotool({"type", "--delay", "0", text});
  }
  ASSERT_EQ(close(window), 0);

  const auto after = read_tree(typed);
  ASSERT_TRUE(after);
  const Value* typed_name = find(*after, "text_field", "Display name");
  const Value* typed_server = find(*after, "text_field", "IMAP server");
  ASSERT_TRUE(typed_name && typed_server);
  EXPECT_EQ((*typed_name)["value"], "Alice Example");
  EXPECT_EQ((*typed_server)["value"], "Blue sky\"42");
}

TEST_F(MailWindow, TheComposerWalksItsFieldsWithTabAndShiftTab) {
  const fs::path typed = dir_.path() / "composer.json";
  const XWindow window = open({"--scene", "wide", "--a11y", typed.string()});
  ASSERT_NE(window, 0u);
  const mail::testing::Image list = x_->settled(window, kPatienceSeconds);
  ASSERT_FALSE(list.pixels.empty());
  xdotool({"windowfocus", std::to_string(window)});
  xdotool({"key", "c"});
  ASSERT_TRUE(eventually([&] { return x_->capture(window).pixels != list.pixels; }))
      << "the composer never opened";
  // Each field is typed straight after the Tab that reaches it, with no delay between keys.
  xdotool({"type", "--delay", "0", "Dana Reyes <dana@example.org>"});
  xdotool({"key", "Tab"});
  xdotool({"type", "--delay", "0", "Q3 plans: \"draft\" #2"});
  xdotool({"key", "Tab"});
  xdotool({"type", "--delay", "0", "See you Monday, Dana!"});
  xdotool({"key", "shift+Tab"});
  ASSERT_EQ(close(window), 0);

  const auto after = read_tree(typed);
  ASSERT_TRUE(after);
  const Value* to = find(*after, "text_field", "To");
  const Value* subject = find(*after, "text_field", "Subject");
  const Value* body = find(*after, "multiline_text_field", "Message body");
  ASSERT_TRUE(to && subject && body);
  EXPECT_EQ((*to)["value"], "Dana Reyes <dana@example.org>");
  EXPECT_EQ((*subject)["value"], "Q3 plans: \"draft\" #2");
  EXPECT_EQ((*body)["value"], "See you Monday, Dana!");
  EXPECT_EQ((*subject)["states"]["focused"], true) << "Shift+Tab goes back to the subject";
  EXPECT_EQ((*body)["states"]["focused"], false);
}

// Only the secondary button asks for a row's context menu: the middle button (a paste on X) and
// the side buttons (back and forward) do nothing there.
TEST_F(MailWindow, OnlyTheSecondaryButtonOpensARowsContextMenu) {
  const fs::path layout = dir_.path() / "layout.json";
  ASSERT_EQ(run({MAIL_EXECUTABLE, "--headless", "--scene", "wide", "--a11y", layout}), 0);
  const auto at_start = read_tree(layout);
  ASSERT_TRUE(at_start);
  const Value* row = find(*at_start, "list_item", "Build Bot: Build #4821 failed on main");
  ASSERT_TRUE(row);
  for (const auto& [button, opens] : {std::pair{"3", true}, std::pair{"2", false},
                                      std::pair{"8", false}, std::pair{"9", false}}) {
    SCOPED_TRACE(std::string("X button ") + button);
    const fs::path left = dir_.path() / (std::string("button") + button + ".json");
    const XWindow window = open({"--scene", "wide", "--a11y", left.string()});
    ASSERT_NE(window, 0u);
    ASSERT_FALSE(x_->settled(window, kPatienceSeconds).pixels.empty());
    click(window, (*row)["bounds"], button);
    ASSERT_EQ(close(window), 0);
    const auto after = read_tree(left);
    ASSERT_TRUE(after);
    EXPECT_EQ(find(*after, "menu", "Message actions") != nullptr, opens);
  }
}

// A window manager that goes down, or any other X client, can destroy the window under Mail or
// cut Mail's connection to the display (as `xkill` does): Mail then ends as a close ends it, and
// what was typed is in what it leaves behind.
TEST_F(MailWindow, AWindowTakenAwayByAnotherClientEndsMailAsACloseDoes) {
  struct Case {
    const char* name;
    void (mail::testing::XServer::*take_away)(XWindow) const;
  };
  for (const Case& c : {Case{"destroyed", &mail::testing::XServer::destroy},
                        Case{"its client killed", &mail::testing::XServer::kill_client}}) {
    SCOPED_TRACE(c.name);
    const fs::path left = dir_.path() / (std::string(c.name) + ".json");
    const XWindow window = open({"--scene", "wide", "--a11y", left.string()});
    ASSERT_NE(window, 0u);
    ASSERT_NO_FATAL_FAILURE(address_a_draft(window));
    ((*x_).*c.take_away)(window);
    ASSERT_EQ(wait_for_exit(pid_), 0) << "Mail did not end with its window";

    const auto after = read_tree(left);
    ASSERT_TRUE(after);
    const Value* to = find(*after, "text_field", "To");
    ASSERT_TRUE(to);
    EXPECT_EQ((*to)["value"], kRecipient);
  }
}

// Closing the terminal Mail was started from hangs it up; a session's end or Ctrl+C there
// terminates or interrupts it. Each ends Mail as a close does, and what was typed is kept.
TEST_F(MailWindow, AHangupATerminationOrAnInterruptEndsMailAsACloseDoes) {
  for (const auto& [name, signal] : {std::pair{"hangup", SIGHUP}, std::pair{"termination", SIGTERM},
                                     std::pair{"interrupt", SIGINT}}) {
    SCOPED_TRACE(name);
    const fs::path left = dir_.path() / (std::string(name) + ".json");
    const XWindow window = open({"--scene", "wide", "--a11y", left.string()});
    ASSERT_NE(window, 0u);
    ASSERT_NO_FATAL_FAILURE(address_a_draft(window));
    ASSERT_EQ(kill(pid_, signal), 0);
    ASSERT_EQ(wait_for_exit(pid_), 0) << "Mail did not end as a close ends it";

    const auto after = read_tree(left);
    ASSERT_TRUE(after);
    const Value* to = find(*after, "text_field", "To");
    ASSERT_TRUE(to);
    EXPECT_EQ((*to)["value"], kRecipient);
  }
}

TEST_F(MailWindow, AtScaleTwoPaintsTheScaleOneWindowDoubled) {
  const XWindow one = open({"--scene", "setup"});
  ASSERT_NE(one, 0u);
  const mail::testing::Image at_one = x_->settled(one, kPatienceSeconds);
  ASSERT_EQ(close(one), 0);
  const XWindow two = open({"--scene", "setup", "--scale", "2"});
  ASSERT_NE(two, 0u);
  const mail::testing::Image at_two = x_->settled(two, kPatienceSeconds);
  ASSERT_EQ(close(two), 0);

  ASSERT_EQ(at_one.width, 1100);
  ASSERT_EQ(at_one.height, 780);
  ASSERT_EQ(at_two.width, 2200);
  ASSERT_EQ(at_two.height, 1560);
  const auto worst = mail::testing::worst_tile_difference(
      mail::testing::scaled(at_two, at_one.width, at_one.height), at_one);
  EXPECT_LT(worst.mean, mail::testing::kScaledTileTolerance)
      << "the tile at " << worst.x << "," << worst.y;
}

TEST_F(MailWindow, OpensOnceAndFitsTheScreenAtAnyScale) {
  // Every window the server maps from now on is reported to this connection.
  x_->watch_maps();
  const XWindow window = open({"--scene", "wide", "--scale", "3"});
  ASSERT_NE(window, 0u);
  ASSERT_FALSE(x_->settled(window, kPatienceSeconds).pixels.empty());
  const auto [x, y, w, h] = x_->placement(window);
  EXPECT_GE(x, 0);
  EXPECT_GE(y, 0);
  EXPECT_LE(x + w, kScreenWidth);
  EXPECT_LE(y + h, kScreenHeight);
  const int maps = x_->maps_seen();
  EXPECT_EQ(maps, 1);
  ASSERT_EQ(close(window), 0);
}

// The desktop's resources on the test's own server, put back when the test ends.
class DesktopResources {
 public:
  explicit DesktopResources(const mail::testing::XServer& x) : x_(x) {}
  ~DesktopResources() { x_.set_resources(std::nullopt); }
  DesktopResources(const DesktopResources&) = delete;
  DesktopResources& operator=(const DesktopResources&) = delete;
  void set(const std::optional<std::string>& text) const { x_.set_resources(text); }

 private:
  const mail::testing::XServer& x_;
};

class ScopedUnsetEnv {
 public:
  explicit ScopedUnsetEnv(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
    ::unsetenv(name);
  }
  ~ScopedUnsetEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedUnsetEnv(const ScopedUnsetEnv&) = delete;
  ScopedUnsetEnv& operator=(const ScopedUnsetEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Without --scale the window takes the desktop's scale: GDK_SCALE, else Xft.dpi / 96; a setting
// that is no scale is ignored; --scale wins over both.
TEST_F(MailWindow, OpensAtTheDesktopsScaleUnlessTheCommandLineGivesOne) {
  const ScopedUnsetEnv keep_gdk_scale("GDK_SCALE");
  const DesktopResources resources(*x_);
  struct Case {
    const char* name;
    std::optional<std::string> resources;
    std::optional<std::string> gdk_scale;
    std::vector<std::string> args;
    int width, height;
  };
  const Case cases[] = {
      {"Xft.dpi 192", "Xft.dpi:\t192\n", {}, {}, 2200, 1560},
      {"Xft.dpi 144", "Xcursor.size:\t24\nXft.dpi:\t144\n", {}, {}, 1650, 1170},
      {"GDK_SCALE 2", {}, "2", {}, 2200, 1560},
      {"GDK_SCALE over Xft.dpi", "Xft.dpi:\t144\n", "2", {}, 2200, 1560},
      {"--scale over Xft.dpi", "Xft.dpi:\t192\n", {}, {"--scale", "1"}, 1100, 780},
      {"settings that are no scale", "Xft.dpi:\t0\n", "nan", {}, 1100, 780},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resources.set(c.resources);
    if (c.gdk_scale)
      ::setenv("GDK_SCALE", c.gdk_scale->c_str(), 1);
    else
      ::unsetenv("GDK_SCALE");
    std::vector<std::string> args = {"--scene", "setup"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    x_->watch_maps();
    const XWindow window = open(args);
    ASSERT_NE(window, 0u);
    const mail::testing::Image shown = x_->settled(window, kPatienceSeconds);
    EXPECT_EQ(shown.width, c.width);
    EXPECT_EQ(shown.height, c.height);
    EXPECT_EQ(x_->maps_seen(), 1) << "the window was shown more than once";
    ASSERT_EQ(close(window), 0);
  }
}

// A desktop that changes its scale while Mail runs gets the window repainted at the new scale,
// its contents keeping their logical size.
TEST_F(MailWindow, RepaintsAtTheNewScaleWhenTheDesktopsScaleChanges) {
  const ScopedUnsetEnv keep_gdk_scale("GDK_SCALE");
  const DesktopResources resources(*x_);
  const XWindow window = open({"--scene", "setup"});
  ASSERT_NE(window, 0u);
  const mail::testing::Image at_one = x_->settled(window, kPatienceSeconds);
  ASSERT_EQ(at_one.width, 1100);
  resources.set("Xft.dpi:\t192\n");
  // A capture can come between the window's growing and its next frame: the doubled picture is
  // what it settles on.
  mail::testing::Image at_two;
  mail::testing::TileDifference worst;
  EXPECT_TRUE(eventually([&] {
    at_two = x_->settled(window, kPatienceSeconds);
    if (at_two.width != 2200 || at_two.height != 1560) return false;
    worst = mail::testing::worst_tile_difference(
        mail::testing::scaled(at_two, at_one.width, at_one.height), at_one);
    return worst.mean < mail::testing::kScaledTileTolerance;
  })) << "the window is "
      << at_two.width << "x" << at_two.height << "; the tile at " << worst.x << "," << worst.y
      << " differs by " << worst.mean;
  resources.set(std::nullopt);
  ASSERT_TRUE(eventually([&] { return x_->settled(window, kPatienceSeconds).width == 1100; }));
  ASSERT_EQ(close(window), 0);
}

// At a fractional desktop scale a row takes exactly the physical pixels it is painted on: the last
// pixel row inside it selects it, the first one below selects the next row.
TEST_F(MailWindow, AtAFractionalScaleRowsAreHitToThePhysicalPixel) {
  const ScopedUnsetEnv keep_gdk_scale("GDK_SCALE");
  const DesktopResources resources(*x_);
  constexpr double kScale = 1.25;
  const fs::path layout = dir_.path() / "layout.json";
  ASSERT_EQ(run({MAIL_EXECUTABLE, "--headless", "--scene", "wide", "--a11y", layout}), 0);
  const auto at_start = read_tree(layout);
  ASSERT_TRUE(at_start);
  const Value* row = find(*at_start, "list_item", "Build Bot: Build #4821 failed on main");
  const Value* next = find(*at_start, "list_item", "Omar Haddad: Lunch on Friday?");
  ASSERT_TRUE(row && next);
  const Value& bounds = (*row)["bounds"];
  const int x = static_cast<int>((bounds[0].get<double>() + bounds[2].get<double>()) / 2 * kScale);
  const int first_below = static_cast<int>(std::ceil(bounds[3].get<double>() * kScale));
  resources.set("Xft.dpi:\t120\n");
  for (const auto& [y, selected] :
       {std::pair{first_below - 1, row}, std::pair{first_below, next}}) {
    SCOPED_TRACE("pixel row " + std::to_string(y));
    const fs::path left = dir_.path() / ("at" + std::to_string(y) + ".json");
    const XWindow window = open({"--scene", "wide", "--a11y", left.string()});
    ASSERT_NE(window, 0u);
    ASSERT_EQ(x_->settled(window, kPatienceSeconds).width, 1600);
    xdotool({"mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y),
             "click", "1"});
    ASSERT_EQ(close(window), 0);
    const auto after = read_tree(left);
    ASSERT_TRUE(after);
    const Value* chosen = find(*after, "list_item", (*selected)["label"].get<std::string>());
    ASSERT_TRUE(chosen);
    EXPECT_EQ((*chosen)["states"]["selected"], true);
  }
}

}  // namespace
