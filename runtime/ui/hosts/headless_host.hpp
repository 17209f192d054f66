#pragma once
// Runs a session without a display on a virtual clock: frames, scripted input, and the PNG and
// accessibility outputs. Tests drive it directly; users get it with --headless.
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ui/cairo_scene.hpp"
#include "ui/launch/script.hpp"
#include "ui/launch/session.hpp"
#include "ui/text_renderer.hpp"

namespace zelk_ui::hosts {

inline constexpr auto kFrameInterval = std::chrono::milliseconds(16);

class HeadlessHost {
 public:
  // `text` defaults to the Pango renderer.
  explicit HeadlessHost(launch::Session& session, std::unique_ptr<TextRenderer> text = nullptr);

  void draw_frame();
  void dispatch(const Event& event, const Modifiers& modifiers);
  bool perform(const SemanticAction& action);
  // Advances the virtual clock, drawing every frame the widget asks for on the way.
  void wait(std::chrono::milliseconds span);
  std::expected<void, std::string> run_command(const launch::ScriptCommand& command);
  std::expected<void, std::string> run_script(const std::vector<launch::ScriptCommand>& script);

  std::expected<void, std::string> write_png(const std::filesystem::path& path);
  std::expected<void, std::string> write_a11y(const std::filesystem::path& path);
  std::string accessibility_json();

  // Every answer a script's query got, in order (also written to the results file or stdout).
  const std::vector<std::string>& answers() const { return answers_; }

  Instant now() const { return now_; }
  bool quit_requested() const { return quit_; }
  CairoScene& scene() { return *scene_; }
  launch::FrameLoop& loop() { return *session_.loop; }

 private:
  void ensure_scene();
  std::expected<void, std::string> answer(const launch::ScriptQuery& query);

  launch::Session& session_;
  std::unique_ptr<TextRenderer> text_;
  std::unique_ptr<CairoScene> scene_;
  Instant now_;
  bool quit_ = false;
  std::optional<std::filesystem::path> results_;
  std::vector<std::string> answers_;
};

// The whole --headless run: script, then `options.frames` frames, then the outputs. Exit status.
int run_headless(launch::Session& session, const launch::LaunchOptions& options);

}  // namespace zelk_ui::hosts
