// Every launch scene at device scales 1.5 and 2 against scale 1: the accessibility tree (logical
// pixels) is the same, the picture scaled down by the scale looks the same, and a click at each
// control's logical centre does what it does at scale 1. The pictures are kept under
// scene_scales/ in the test's working directory, to open by hand.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "scaled_image.hpp"
#include "scenes/launch_scenes.hpp"
#include "scenes/mail_launch_spec.hpp"
#include "ui/hosts/headless_host.hpp"
#include "ui/launch/session.hpp"
#include "ui/pango_text.hpp"
#include "ui/recording_scene.hpp"
#include "ui/services/scripted_picker.hpp"

namespace {

namespace fs = std::filesystem;
using base::json::Value;

constexpr double kScales[] = {1.5, 2.0};

struct SceneRun {
  std::string tree;                  // the first frame's accessibility tree
  std::vector<std::string> clicked;  // the tree after each click, in order
};

// The sample mailbox draws fresh ids for some messages in every session; the dump names them in
// semantic ids and node numbers, which say nothing about layout.
std::string without_ids(const std::string& json) {
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  // 8-4-4-4-12 hex digits, the form of every id the dump shows.
  const auto uuid_at = [&](std::size_t i) {
    if (i + 36 > json.size()) return false;
    for (std::size_t k = 0; k < 36; ++k) {
      const bool dash = k == 8 || k == 13 || k == 18 || k == 23;
      if (dash ? json[i + k] != '-' : !hex(json[i + k])) return false;
    }
    return true;
  };
  static constexpr std::string_view kNumber = "\"node_number\":\"";
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size();) {
    if (uuid_at(i)) {
      out += '#';
      i += 36;
    } else if (json.compare(i, kNumber.size(), kNumber) == 0) {
      out += kNumber;
      out += '#';
      i += kNumber.size();
      while (i < json.size() && hex(json[i])) ++i;
    } else {
      out += json[i++];
    }
  }
  return out;
}

void drop_statuses(Value& node) {
  Value& children = node["children"];
  for (auto it = children.begin(); it != children.end();) {
    if ((*it)["role"] == "status") {
      it = children.erase(it);
    } else {
      drop_statuses(*it++);
    }
  }
}

// A dump without its status lines: a click that opens a file picker gets the picker's answer
// from another thread, at a moment no two runs share, and the status tells which came first.
std::string without_statuses(const std::string& json) {
  auto tree = base::json::parse(json);
  if (!tree) return json;
  drop_statuses(*tree);
  return base::json::dump(*tree);
}

// The first place where two dumps part, with a little context, instead of both whole dumps.
std::string first_difference(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  const std::size_t from = i > 160 ? i - 160 : 0;
  return fmt::format("at byte {}:\n  {}\n  {}", i, a.substr(from, 240), b.substr(from, 240));
}

struct Centre {
  double x = 0;
  double y = 0;
};

// Focusable nodes with an area: what a user can click.
void collect_controls(const Value& node, std::vector<Centre>& out) {
  const Value& b = node["bounds"];
  if (node["states"]["focusable"] == true && b.is_array() && b.size() == 4) {
    const double x0 = b[0].get<double>(), y0 = b[1].get<double>();
    const double x1 = b[2].get<double>(), y1 = b[3].get<double>();
    if (x1 > x0 && y1 > y0) out.push_back({(x0 + x1) / 2, (y0 + y1) / 2});
  }
  for (const Value& child : node["children"]) collect_controls(child, out);
}

// Opens `scene` at `scale`, writes its first frame, then clicks each centre in turn (in logical
// pixels; the host's input is physical) and records the tree after each click. Without centres it
// clicks those of the controls in its own first tree.
SceneRun open_and_click(std::string_view scene, double scale, std::vector<Centre>& centres,
                        const fs::path& png) {
  zelk_ui::launch::LaunchOptions options;
  options.scene = std::string(scene);
  options.headless = true;
  options.scale = scale;
  auto session = zelk_ui::launch::build_session(mail::scenes::mail_launch_spec(), options);
  if (!session) {
    ADD_FAILURE() << session.error();
    return {};
  }
  zelk_ui::portal::ScriptedPicker pickers((*session)->app.picker_answers());
  zelk_ui::hosts::HeadlessHost host(**session);
  host.draw_frame();
  EXPECT_TRUE(host.write_png(png).has_value());
  SceneRun run{without_ids(host.accessibility_json()), {}};
  if (centres.empty()) {
    const auto tree = base::json::parse(run.tree);
    if (!tree) {
      ADD_FAILURE() << tree.error();
      return run;
    }
    collect_controls(*tree, centres);
  }
  // The frames after a click are laid out and painted as usual but only recorded: rasterising
  // them would cost most of the test's time and show nothing that the tree does not.
  using namespace zelk_ui;
  launch::FrameLoop& loop = host.loop();
  PangoTextRenderer text;
  Instant now = host.now();
  const auto input = [&](const Event& event) {
    loop.dispatch(event, {}, now);
    RecordingScene recorded;
    loop.frame(recorded, text, now += hosts::kFrameInterval);
  };
  for (const Centre& c : centres) {
    input(PointerMove{Point{c.x * scale, c.y * scale}});
    input(PointerButton{PointerButtonKind::Primary, ButtonState::Pressed});
    input(PointerButton{PointerButtonKind::Primary, ButtonState::Released});
    run.clicked.push_back(without_statuses(without_ids(host.accessibility_json())));
  }
  return run;
}

TEST(SceneScales, EverySceneLaysOutAsAtScaleOneMultiplied) {
  const fs::path dir = fs::current_path() / "scene_scales";
  fs::create_directories(dir);
  for (const auto& scene : mail::scenes::kLaunchScenes) {
    const std::string name(scene.name);
    SCOPED_TRACE(name);
    const fs::path base_png = dir / (name + "@1.png");
    std::vector<Centre> controls;
    const SceneRun at_one = open_and_click(name, 1.0, controls, base_png);
    const int w = static_cast<int>(scene.size.width), h = static_cast<int>(scene.size.height);
    const mail::testing::Image expected = mail::testing::read_png(base_png);
    for (const double scale : kScales) {
      SCOPED_TRACE(scale);
      const fs::path png = dir / fmt::format("{}@{}.png", name, scale);
      const SceneRun run = open_and_click(name, scale, controls, png);
      EXPECT_TRUE(run.tree == at_one.tree) << first_difference(run.tree, at_one.tree);
      const auto worst = mail::testing::worst_tile_difference(
          mail::testing::scaled(mail::testing::read_png(png), w, h), expected);
      EXPECT_LT(worst.mean, mail::testing::kScaledTileTolerance)
          << "the tile at " << worst.x << "," << worst.y;
      ASSERT_EQ(run.clicked.size(), controls.size());
      for (std::size_t i = 0; i < controls.size(); ++i) {
        EXPECT_TRUE(run.clicked[i] == at_one.clicked[i])
            << "click " << i << " at " << controls[i].x << "," << controls[i].y << " "
            << first_difference(run.clicked[i], at_one.clicked[i]);
        if (run.clicked[i] != at_one.clicked[i]) break;  // later clicks start elsewhere
      }
    }
  }
}

}  // namespace
