/*
 * Drives a session's frame loop without a display, on a virtual clock that starts at a fixed
 * instant and moves only when a frame is drawn (16 ms each) or a wait runs. Script commands go
 * through run_command, which dispatches input, performs actions, waits, draws frames, queues
 * picker answers, or writes the PNG, the accessibility JSON and query answers. Any frame the loop
 * wants after an event, action or query is drawn at once. run_headless draws the first frame, runs
 * the script, draws the remaining frames, writes the outputs and finishes the loop.
 */
#include "ui/hosts/headless_host.hpp"

#include <fmt/format.h>

#include <fstream>

#include "base/atomic_file.hpp"
#include "base/log.hpp"
#include "ui/launch/script_queries.hpp"
#include "ui/pango_text.hpp"
#include "ui/services/scripted_picker.hpp"

namespace zelk_ui::hosts {

namespace {
// A fixed start keeps headless runs reproducible.
constexpr Instant kVirtualStart{std::chrono::hours(1)};
// Bounds one wait: a loop that wants frames without end stops after 100,000 frames (1,600 virtual
// seconds), and the clock then jumps to the target.
constexpr int kMaxFramesPerWait = 100'000;
}  // namespace

HeadlessHost::HeadlessHost(launch::Session& session, std::unique_ptr<TextRenderer> text)
    : session_(session),
      text_(text ? std::move(text) : std::make_unique<PangoTextRenderer>()),
      now_(kVirtualStart) {}

void HeadlessHost::ensure_scene() {
  auto& loop = *session_.loop;
  // Rounded up so the scene covers every partly covered pixel: a window 100.5 wide at scale 2 gets
  // 201 pixels, one 101 wide at 1.5 gets 152.
  const int w = static_cast<int>(std::ceil(loop.window().width * loop.scale()));
  const int h = static_cast<int>(std::ceil(loop.window().height * loop.scale()));
  // The scene is kept while pixel size and scale match, and made anew otherwise.
  if (!scene_ || scene_->pixel_width() != w || scene_->pixel_height() != h ||
      scene_->scale() != loop.scale()) {
    scene_ = std::make_unique<CairoScene>(loop.window(), loop.scale());
  }
}

void HeadlessHost::draw_frame() {
  ensure_scene();
  session_.loop->frame(*scene_, *text_, now_);
  // Each frame moves the clock on one interval, so animations advance frame by frame.
  now_ += kFrameInterval;
}

void HeadlessHost::dispatch(const Event& event, const Modifiers& modifiers) {
  session_.loop->dispatch(event, modifiers, now_);
  if (session_.loop->wants_frame()) draw_frame();
}

bool HeadlessHost::perform(const SemanticAction& action) {
  const bool done = session_.loop->perform_semantic_action(action, now_);
  if (session_.loop->wants_frame()) draw_frame();
  return done;
}

void HeadlessHost::wait(std::chrono::milliseconds span) {
  const Instant target = now_ + span;
  // Example: from 0 with a 50 ms span and a loop wanting frames throughout, frames are drawn at 0,
  // 16, 32 and 48, leaving the clock at 64, past the target.
  for (int i = 0; i < kMaxFramesPerWait && now_ < target; ++i) {
    auto& loop = *session_.loop;
    if (loop.wants_frame()) {
      draw_frame();
      continue;
    }
    const auto wake = loop.next_wakeup();
    // A wakeup at or after the target is left for a later wait; the clock still ends at the
    // target.
    if (!wake || *wake >= target) break;
    // A wakeup already past does not move the clock backwards.
    now_ = std::max(now_, *wake);
    draw_frame();
  }
  now_ = std::max(now_, target);
}

std::expected<void, std::string> HeadlessHost::run_command(const launch::ScriptCommand& command) {
  using namespace launch;
  if (const auto* e = std::get_if<ScriptEvent>(&command)) {
    dispatch(e->event, e->modifiers);
  } else if (const auto* a = std::get_if<ScriptAction>(&command)) {
    // An unhandled action is only logged; the script goes on.
    if (!perform(a->action))
      base::log::warn("zelk_ui", "semantic action not handled", {{"address", a->action.address}});
  } else if (const auto* w = std::get_if<ScriptWait>(&command)) {
    wait(std::chrono::milliseconds(w->milliseconds));
  } else if (const auto* f = std::get_if<ScriptFrames>(&command)) {
    for (std::uint32_t i = 0; i < f->count; ++i) draw_frame();
  } else if (const auto* p = std::get_if<ScriptPng>(&command)) {
    return write_png(p->path);
  } else if (const auto* y = std::get_if<ScriptA11y>(&command)) {
    return write_a11y(y->path);
  } else if (const auto* k = std::get_if<ScriptPick>(&command)) {
    // The scripted picker takes this answer at the next dialog.
    session_.app.picker_answers().push(k->path);
  } else if (std::holds_alternative<ScriptQuit>(command)) {
    quit_ = true;
  } else if (const auto* r = std::get_if<ScriptResults>(&command)) {
    results_ = r->path;
    // The results file is emptied when named, so only this run's answers follow; if that fails,
    // the script stops.
    if (auto started = base::write_file_atomically(*results_, ""); !started) return started;
  } else if (const auto* q = std::get_if<ScriptQuery>(&command)) {
    return answer(*q);
  }
  return {};
}

std::expected<void, std::string> HeadlessHost::answer(const launch::ScriptQuery& query) {
  auto& loop = *session_.loop;
  const std::string line = launch::answer_query(loop.root(), loop.document().document(), query);
  // After the query, the document's changes are committed and it may save at the virtual time.
  loop.document().commit();
  loop.document().maybe_save(now_);
  if (loop.wants_frame()) draw_frame();
  answers_.push_back(line);
  // Without a results file, answers go to stdout.
  if (!results_) {
    fmt::print("{}\n", line);
    return {};
  }
  std::ofstream out(*results_, std::ios::app | std::ios::binary);
  out << line << '\n';
  out.flush();
  // Checked after the flush, so a failed open or write is reported.
  if (!out) return std::unexpected(fmt::format("cannot append to {}", results_->string()));
  return {};
}

std::expected<void, std::string> HeadlessHost::run_script(
    const std::vector<launch::ScriptCommand>& script) {
  for (const auto& command : script) {
    if (quit_) break;
    // The first failing command ends the script with its error; a quit ends it before the next
    // command.
    if (auto done = run_command(command); !done) return done;
  }
  return {};
}

std::expected<void, std::string> HeadlessHost::write_png(const std::filesystem::path& path) {
  // A PNG asked for before any frame draws one, so a scene exists.
  if (!scene_) draw_frame();
  return scene_->write_png(path);
}

std::string HeadlessHost::accessibility_json() {
  auto node = accessibility_tree(session_.loop->root());
  // No tree is written as the JSON null.
  if (!node) return "null";
  return access_tree_json(*node);
}

std::expected<void, std::string> HeadlessHost::write_a11y(const std::filesystem::path& path) {
  return base::write_file_atomically(path, accessibility_json() + "\n");
}

int run_headless(launch::Session& session, const launch::LaunchOptions& options) {
  // Nobody is there to answer a dialog: pickers take the script's answers, or cancel.
  portal::ScriptedPicker scripted(session.app.picker_answers());
  HeadlessHost host(session);
  host.draw_frame();
  if (options.script) {
    auto text = base::read_file(*options.script, launch::kMaxScriptBytes);
    if (!text) {
      fmt::print(stderr, "cannot read the script {}: {}\n", options.script->string(), text.error());
      // An unreadable or unparsable script exits with 2; a failing command or output exits with 1.
      return 2;
    }
    auto script = launch::parse_script(*text);
    if (!script) {
      fmt::print(stderr, "{}: {}\n", options.script->string(), script.error());
      return 2;
    }
    if (auto ran = host.run_script(*script); !ran) {
      fmt::print(stderr, "script failed: {}\n", ran.error());
      // What the lines before the failing one changed is still the user's.
      session.loop->finish(host.now());
      return 1;
    }
  }
  // The first frame is already drawn; --frames counts it.
  for (std::uint32_t i = 1; i < options.frames && !host.quit_requested(); ++i) host.draw_frame();
  // Both outputs are tried even when the first fails.
  int status = 0;
  if (options.png) {
    if (auto w = host.write_png(*options.png); !w) {
      fmt::print(stderr, "cannot write {}: {}\n", options.png->string(), w.error());
      status = 1;
    }
  }
  if (options.a11y) {
    if (auto w = host.write_a11y(*options.a11y); !w) {
      fmt::print(stderr, "cannot write {}: {}\n", options.a11y->string(), w.error());
      status = 1;
    }
  }
  // The loop finishes at the virtual time, not the wall clock.
  session.loop->finish(host.now());
  return status;
}

}  // namespace zelk_ui::hosts
