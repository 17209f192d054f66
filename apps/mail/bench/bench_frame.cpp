// The window's frame: a whole-process headless launch of "wide" to its first painted frame, with
// and without writing it as a PNG (with the child's peak resident memory); the same launch, and a
// normal one, to the first frame shown in a real window on a private X server; and an idle frame
// (sync, layout, paint with nothing changed) over 10,000 loaded messages; and the first frame of
// an application built over a generated mailbox of 10,000 and 100,000 messages.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/mail_app.hpp"
#include "document/document.hpp"
#include "generated_mailbox.hpp"
#include "ui/cairo_scene.hpp"
#include "ui/launch/frame_loop.hpp"
#include "ui/pango_text.hpp"
#include "ui/theme.hpp"
#include "xvfb.hpp"

extern char** environ;

namespace {

// The calling thread's processor time.
double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

double resident_mb() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) /
         1048576.0;
}

// Runs the program to its first frame and back; the wall time and the child's peak memory.
struct Launch {
  double seconds = 0;
  double peak_rss_mb = 0;
  int status = -1;
};

Launch launch(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Launch out;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return out;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return out;
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.peak_rss_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// Without a PNG path the run ends after its first frame without encoding a picture.
Launch launch_wide(const std::optional<std::filesystem::path>& png) {
  std::vector<std::string> args = {MAIL_EXECUTABLE, "--scene", "wide", "--headless"};
  if (png) {
    args.push_back("--png");
    args.push_back(png->string());
  } else {
    args.push_back("--frames");
    args.push_back("1");
  }
  return launch(std::move(args));
}

void BM_LaunchWideToFirstFrame(benchmark::State& state) {
  const auto png = std::filesystem::temp_directory_path() / "bench_frame_wide.png";
  double rss = 0;
  for (auto _ : state) {
    const Launch run = launch_wide(png);
    if (run.status != 0) {
      state.SkipWithError("the launch failed");
      break;
    }
    state.SetIterationTime(run.seconds);
    rss = std::max(rss, run.peak_rss_mb);
  }
  state.counters["peak_rss_mb"] = rss;
  std::filesystem::remove(png);
}
BENCHMARK(BM_LaunchWideToFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The same launch to its first frame, with no picture to encode and write.
void BM_LaunchWideToFirstFrameWithoutPng(benchmark::State& state) {
  double rss = 0;
  for (auto _ : state) {
    const Launch run = launch_wide(std::nullopt);
    if (run.status != 0) {
      state.SkipWithError("the launch failed");
      break;
    }
    state.SetIterationTime(run.seconds);
    rss = std::max(rss, run.peak_rss_mb);
  }
  state.counters["peak_rss_mb"] = rss;
}
BENCHMARK(BM_LaunchWideToFirstFrameWithoutPng)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// One private X server for the window launches; DISPLAY names it for every launch after.
bool window_display() {
  static zelk_ui::testing::Xvfb server("1920x1200x24");
  if (!server.display()) return false;
  ::setenv("DISPLAY", server.display()->c_str(), 1);
  return true;
}

// A launch in a real window that ends once its first frame is on the window: "wide", or a normal
// launch (the welcome screen) on a configuration root of its own that starts empty every time.
void BM_LaunchToFirstWindowFrame(benchmark::State& state) {
  if (!window_display()) {
    state.SkipWithError("Xvfb is not available");
    return;
  }
  const bool normal = state.range(0) == 1;
  const auto root = std::filesystem::temp_directory_path() / "bench_frame_root";
  double rss = 0;
  for (auto _ : state) {
    std::vector<std::string> args = {MAIL_EXECUTABLE, "--frames", "1"};
    if (normal) {
      state.PauseTiming();
      std::filesystem::remove_all(root);
      state.ResumeTiming();
      args.insert(args.end(), {"--config-root", root.string()});
    } else {
      args.insert(args.end(), {"--scene", "wide"});
    }
    const Launch run = launch(std::move(args));
    if (run.status != 0) {
      state.SkipWithError("the launch failed");
      break;
    }
    state.SetIterationTime(run.seconds);
    rss = std::max(rss, run.peak_rss_mb);
  }
  state.counters["peak_rss_mb"] = rss;
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_LaunchToFirstWindowFrame)
    ->ArgName("normal")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// 10,000 messages over the folders, in threads of up to four.
mail::MailState large_state(std::size_t count) {
  mail::AccountList accounts;
  mail::StoredConfig config;
  config.email = "me@example.test";
  accounts.entries.push_back(mail::AccountEntry::make(config));
  mail::MailStore store{mail::current_account_config(accounts)};
  const mail::FolderRole folders[] = {mail::FolderRole::Inbox, mail::FolderRole::Inbox,
                                      mail::FolderRole::Archive, mail::FolderRole::Sent};
  for (std::size_t i = 0; i < count; ++i) {
    mail::MailMessage m;
    m.id = base::Uuid::new_v4();
    m.date = 29'000'000 + static_cast<std::int64_t>(i) * 7;
    m.folder = folders[i % 4];
    m.subject = fmt::format("Status report {}", i / 4);
    m.message_id = fmt::format("m{}@example.test", i);
    if (i % 4 != 0) m.in_reply_to = fmt::format("m{}@example.test", i - 1);
    m.from = mail::Contact::make(fmt::format("Sender {}", i % 97),
                                 fmt::format("sender{}@example.test", i % 97));
    m.text_body = "Hello,\nthe numbers for this week are in.\n";
    m.read = i % 3 == 0;
    store.upsert(std::move(m));
  }
  return mail::MailState(std::move(accounts), std::move(store), nullptr);
}

std::unique_ptr<mail::app::MailApp> large_app(std::size_t messages) {
  return mail::app::MailApp::build(large_state(messages).into_shared(), std::nullopt,
                                   mail::app::SampleDirectory::without_directory());
}

// The frame the toolkit runs when nothing changed: sync, and no layout or paint to do.
void BM_IdleFrame(benchmark::State& state) {
  const zelk_ui::Size window{1280, 800};
  zelk_ui::launch::FrameLoop loop(large_app(static_cast<std::size_t>(state.range(0))),
                                  zelk_ui::launch::DocumentSlot::in_memory(),
                                  zelk_ui::Theme::dark(), window, 1.0);
  zelk_ui::CairoScene scene(window, 1.0);
  zelk_ui::PangoTextRenderer text;
  zelk_ui::Instant now{std::chrono::hours(1)};
  for (int i = 0; i < 5; ++i, now += std::chrono::milliseconds(16)) loop.frame(scene, text, now);
  const auto paints = loop.paints();
  const auto layouts = loop.layouts();
  for (auto _ : state) {
    loop.frame(scene, text, now);
    now += std::chrono::milliseconds(16);
  }
  state.counters["paints"] = static_cast<double>(loop.paints() - paints);
  state.counters["layouts"] = static_cast<double>(loop.layouts() - layouts);
}
BENCHMARK(BM_IdleFrame)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// Every step forced although nothing changed: sync, layout and a full paint of the window.
void BM_ForcedFullFrame(benchmark::State& state) {
  auto app = large_app(static_cast<std::size_t>(state.range(0)));
  zelk_document::Document doc;
  const zelk_ui::Theme theme = zelk_ui::Theme::dark();
  const zelk_ui::Size window{1280, 800};
  zelk_ui::CairoScene scene(window, 1.0);
  zelk_ui::PangoTextRenderer text;
  zelk_ui::DrawContext cx;
  zelk_ui::Instant now{std::chrono::hours(1)};
  // Where the frame's time goes, summed over the measured frames.
  using Clock = std::chrono::steady_clock;
  std::chrono::duration<double, std::micro> in_sync{}, in_layout{}, in_paint{};
  auto frame = [&] {
    const auto t0 = Clock::now();
    app->sync(doc, zelk_ui::SyncContext{now, 0});
    const auto t1 = Clock::now();
    zelk_ui::LayoutTree tree;
    const zelk_ui::NodeId node = app->build_layout(tree, theme);
    (void)tree.compute(node, window);
    app->apply_layout(tree, node, 0, 0);
    const auto t2 = Clock::now();
    cx.now = now;
    app->draw(scene, zelk_ui::Affine::identity(), text, theme, cx);
    app->clear_dirty();
    const auto t3 = Clock::now();
    in_sync += t1 - t0;
    in_layout += t2 - t1;
    in_paint += t3 - t2;
    now += std::chrono::milliseconds(16);
  };
  for (int i = 0; i < 5; ++i) frame();  // the first frame seeds the document
  in_sync = in_layout = in_paint = {};
  std::size_t frames = 0;
  for (auto _ : state) {
    frame();
    ++frames;
  }
  const double n = static_cast<double>(std::max<std::size_t>(frames, 1));
  state.counters["sync_us"] = in_sync.count() / n;
  state.counters["layout_us"] = in_layout.count() / n;
  state.counters["paint_us"] = in_paint.count() / n;
  state.counters["document_applies"] = static_cast<double>(app->document_applies());
}
BENCHMARK(BM_ForcedFullFrame)->Arg(15)->Arg(10'000)->Unit(benchmark::kMillisecond);

// From building the application over an already loaded mailbox to its first painted frame, and
// the UI thread's processor time for it (which a loaded machine does not stretch).
void BM_FirstFrameAtSize(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const zelk_ui::Size window{1280, 800};
  double cpu_ms = 0, rss_mb = 0, state_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    mail::AccountList accounts;
    mail::StoredConfig config;
    config.email = "me@mail.test";
    accounts.entries.push_back(mail::AccountEntry::make(config));
    mail::MailStore mailbox = mail::bench::MailboxGenerator(n).mailbox(n);
    // Building the state over a loaded mailbox groups every folder's conversations; it belongs to
    // loading the mailbox, before any window exists, and is reported beside.
    const double state_start = thread_cpu_ms();
    std::optional<mail::SharedMailState> shared =
        mail::MailState(std::move(accounts), std::move(mailbox), nullptr).into_shared();
    state_ms += thread_cpu_ms() - state_start;
    std::optional<zelk_ui::CairoScene> scene(std::in_place, window, 1.0);
    std::optional<zelk_ui::PangoTextRenderer> text(std::in_place);
    state.ResumeTiming();
    const double cpu_start = thread_cpu_ms();
    {
      zelk_ui::launch::FrameLoop loop(
          mail::app::MailApp::build(*shared, std::nullopt,
                                    mail::app::SampleDirectory::without_directory()),
          zelk_ui::launch::DocumentSlot::in_memory(), zelk_ui::Theme::dark(), window, 1.0);
      loop.frame(*scene, *text, zelk_ui::Instant{std::chrono::hours(1)});
      cpu_ms += thread_cpu_ms() - cpu_start;
      state.PauseTiming();
      rss_mb = std::max(rss_mb, resident_mb());
    }
    // Freeing the mailbox is not part of the first frame.
    shared.reset();
    scene.reset();
    text.reset();
    state.ResumeTiming();
  }
  state.counters["ui_cpu_ms"] =
      cpu_ms / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["rss_mb"] = rss_mb;
  state.counters["state_cpu_ms"] =
      state_ms / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(BM_FirstFrameAtSize)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
