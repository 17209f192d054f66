// Typing in the composer as a user feels it: each key handed to the window's frame loop and the
// frame that follows (event, layout, paint), at 1280x800 over a small mailbox, with the caret in
// the middle of a long body: one paragraph of 5 KB or 50 KB, or 500 paragraphs of 100 bytes.
// The keys alternate a letter and Backspace, so the body keeps its size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "app/mail_app.hpp"
#include "generated_mailbox.hpp"
#include "ui/cairo_scene.hpp"
#include "ui/launch/frame_loop.hpp"
#include "ui/pango_text.hpp"
#include "ui/theme.hpp"

namespace {

using Clock = std::chrono::steady_clock;
// The frame loop and the scene share this size, so layout and paint cover the same area.
constexpr zelk_ui::Size kWindow{1280, 800};

// The mailbox has a single account with one address, over the generator's mailbox(200).
mail::SharedMailState small_mailbox() {
  mail::AccountList accounts;
  mail::StoredConfig config;
  config.email = "me@mail.test";
  accounts.entries.push_back(mail::AccountEntry::make(config));
  return mail::MailState(std::move(accounts), mail::bench::MailboxGenerator(7).mailbox(200),
                         nullptr)
      .into_shared();
}

// Words of varied length, so lines wrap at varied places.
std::string prose(std::size_t bytes, std::size_t seed) {
  // With 24 words, a word's index is (i * 7 + i / 5) % 24. From seed 0 this picks "the", "with",
  // "Friday;", and at i = 5 it picks (35 + 1) % 24 = 12, "Ana". A different seed starts the
  // sequence elsewhere, so paragraphs differ.
  static constexpr std::string_view kWords[] = {
      "the",  "launch", "plan",     "moves",  "one", "step",    "further", "with",
      "a",    "budget", "reviewed", "by",     "Ana", "before",  "Friday;", "every",
      "team", "keeps",  "its",      "notes,", "and", "nothing", "waits.",  "Quarterly"};
  std::string out;
  std::size_t i = seed;
  while (out.size() < bytes) {
    if (!out.empty()) out += ' ';
    out += kWords[(i * 7 + i / 5) % std::size(kWords)];
    ++i;
  }
  // The resize cuts the text to exactly the requested byte count, which can end it mid-word.
  out.resize(bytes);
  return out;
}

zelk_ui::Event key(std::string text) {
  return zelk_ui::KeyEvent{zelk_ui::KeyState::Pressed, std::move(text)};
}
zelk_ui::Event key(zelk_ui::NamedKey named) {
  return zelk_ui::KeyEvent{zelk_ui::KeyState::Pressed, named};
}

// This wraps the application's frame loop together with its own scene, text renderer and clock, so
// every key goes through dispatch and a full frame as in the running program.
class Window {
 public:
  Window()
      : loop_(mail::app::MailApp::build(small_mailbox(), std::nullopt,
                                        mail::app::SampleDirectory::without_directory()),
              zelk_ui::launch::DocumentSlot::in_memory(), zelk_ui::Theme::dark(), kWindow, 1.0),
        scene_(kWindow, 1.0) {
    // Three frames run before any key, so the frames of the first build fall outside the
    // measurements.
    for (int i = 0; i < 3; ++i) frame();
  }

  mail::compose::ComposeWindow& composer() {
    // The reference dynamic_cast throws std::bad_cast if the root is not a MailApp.
    return dynamic_cast<mail::app::MailApp&>(loop_.root()).composer();
  }

  void frame() {
    loop_.frame(scene_, text_, now_);
    // Each frame advances the clock by 16 ms, roughly 60 Hz frame spacing.
    now_ += std::chrono::milliseconds(16);
  }

  // This returns the wall-clock seconds for the dispatch plus the frame that follows it, the value
  // that SetIterationTime expects under UseManualTime.
  double interact(const zelk_ui::Event& event) {
    const auto start = Clock::now();
    loop_.dispatch(event, {}, now_);
    frame();
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

 private:
  zelk_ui::launch::FrameLoop loop_;
  zelk_ui::CairoScene scene_;
  zelk_ui::PangoTextRenderer text_;
  zelk_ui::Instant now_{std::chrono::hours(1)};
};

void type_in(benchmark::State& state, std::size_t paragraphs, std::size_t bytes) {
  Window w;
  // The "c" key is expected to open the composer, and the check below skips the benchmark if it
  // did not.
  w.interact(key("c"));
  auto& composer = w.composer();
  if (!composer.is_open()) {
    state.SkipWithError("the composer did not open");
    return;
  }
  std::string body;
  for (std::size_t i = 0; i < paragraphs; ++i) {
    if (i > 0) body += '\n';
    body += prose(bytes, i);
  }
  composer.editor().set_plain_text(body);
  composer.focus_field(mail::compose::ComposeField::Body);
  // The caret goes to paragraph paragraphs / 2 at byte bytes / 2. For example, 500 paragraphs of
  // 100 bytes give {250, 50}, and one 5 KB paragraph gives {0, 2560}.
  composer.editor().set_cursor({paragraphs / 2, bytes / 2});
  w.frame();
  // This is a probe before timing: one letter must grow the body by exactly one byte, and
  // Backspace must restore the size. Otherwise the timings would measure keys that never reached
  // the body.
  const std::size_t before = composer.editor().to_plain_text().size();
  w.interact(key("x"));
  const bool typed = composer.editor().to_plain_text().size() == before + 1;
  w.interact(key(zelk_ui::NamedKey::Backspace));
  if (!typed || composer.editor().to_plain_text().size() != before) {
    state.SkipWithError("the keys did not reach the body");
    return;
  }
  bool letter = true;
  for (auto _ : state) {
    state.SetIterationTime(w.interact(letter ? key("x") : key(zelk_ui::NamedKey::Backspace)));
    letter = !letter;
  }
  // The integer division rounds down: 500 paragraphs make 500 × 100 + 499 newlines = 50,499 bytes,
  // labelled "49 KB".
  state.SetLabel(std::to_string(before / 1024) + " KB in " + std::to_string(paragraphs) +
                 " paragraphs");
}

void BM_ComposerKeyInOneParagraph(benchmark::State& state) {
  // The argument is in KB, so Arg(5) builds one paragraph of 5120 bytes.
  type_in(state, 1, static_cast<std::size_t>(state.range(0)) * 1024);
}
void BM_ComposerKeyInManyParagraphs(benchmark::State& state) {
  type_in(state, static_cast<std::size_t>(state.range(0)), 100);
}

BENCHMARK(BM_ComposerKeyInOneParagraph)
    ->Arg(5)
    ->Arg(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposerKeyInManyParagraphs)
    ->Arg(500)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
