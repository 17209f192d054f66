// What each loaded message costs: the heap in use after each stage of opening a window over a
// generated mailbox, per message, and the time to the first frame. Stages: the loaded store, the
// search index over it alone (and the share of it that opening a hit reads), the application
// built over the store, the same after its first frame (window state, document, views), and once
// the frames after it have built the search catalogue and seeded the document. The first frame's
// times count from the building of the application. The beyond_empty counters subtract what the
// same stages hold over an empty mailbox (window surfaces, font caches), so they show what each
// message adds. One iteration each; the counters are the figures.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>

#include "app/mail_app.hpp"
#include "generated_mailbox.hpp"
#include "search_provider/mail_search_index.hpp"
#include "ui/cairo_scene.hpp"
#include "ui/launch/frame_loop.hpp"
#include "ui/pango_text.hpp"
#include "ui/theme.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr zelk_ui::Size kWindow{1280, 800};

double heap_bytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

double resident_mb() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) /
         1048576.0;
}

// The calling thread's processor time, which a loaded machine does not stretch.
double thread_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

mail::MailStore generated(std::size_t count) {
  return mail::bench::MailboxGenerator(count).mailbox(count);
}

mail::MailState with_account(mail::MailStore store) {
  mail::AccountList accounts;
  mail::StoredConfig config;
  config.email = "me@mail.test";
  accounts.entries.push_back(mail::AccountEntry::make(config));
  return mail::MailState(std::move(accounts), std::move(store), nullptr);
}

// The heap each stage holds over `n` generated messages.
struct Stages {
  double store = 0, index = 0, addresses = 0, app = 0, window = 0, settled = 0;
  double first_frame_ms = 0, first_frame_cpu_ms = 0, rss_mb = 0, settled_rss_mb = 0;
};

Stages measure(std::size_t n) {
  Stages out;
  const double empty = heap_bytes();
  std::optional<mail::MailStore> store(generated(n));
  out.store = heap_bytes() - empty;
  {
    const double before = heap_bytes();
    const mail::search_provider::MailSearchIndex index(*store);
    out.index = heap_bytes() - before;
    const double with_addresses = heap_bytes();
    std::unordered_map<base::Uuid, mail::search_provider::AddressedMessage>().swap(
        index.addresses->messages);
    out.addresses = with_addresses - heap_bytes();
  }
  const double before = heap_bytes();
  // The state over the loaded mailbox (its folders' conversations) counts in the application's
  // memory; its building belongs to loading the mailbox, not to the first frame.
  auto shared = with_account(std::move(*store)).into_shared();
  store.reset();
  const auto start = Clock::now();
  const double cpu_start = thread_ms();
  auto app = mail::app::MailApp::build(shared, std::nullopt,
                                       mail::app::SampleDirectory::without_directory());
  const mail::app::MailApp& built = *app;
  zelk_ui::launch::FrameLoop loop(std::move(app), zelk_ui::launch::DocumentSlot::in_memory(),
                                  zelk_ui::Theme::dark(), kWindow, 1.0);
  out.app = heap_bytes() - before;
  zelk_ui::CairoScene scene(kWindow, 1.0);
  zelk_ui::PangoTextRenderer text;
  loop.frame(scene, text, zelk_ui::Instant{std::chrono::hours(1)});
  out.first_frame_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  out.first_frame_cpu_ms = thread_ms() - cpu_start;
  out.window = heap_bytes() - before;
  out.rss_mb = resident_mb();
  // The frames after the first build the catalogue on a worker and seed the document.
  const auto settled = [&] {
    const auto [revision, seeded] = shared.read([](const mail::MailState& s) {
      return std::pair{s.store().revision(), s.flags_seeded};
    });
    return seeded && built.search_index().indexed_revision() == revision;
  };
  for (int i = 1; !settled(); ++i) {
    loop.frame(scene, text,
               zelk_ui::Instant{std::chrono::hours(1) + std::chrono::milliseconds(16 * i)});
    if (!settled()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  out.settled = heap_bytes() - before;
  out.settled_rss_mb = resident_mb();
  return out;
}

void BM_BytesPerMessage(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  Stages full, empty;
  for (auto _ : state) {
    // The empty application is measured after a first pass has paid the process's one-time
    // set-up (fonts, shaping caches), as the pass over the messages finds it paid.
    (void)measure(0);
    empty = measure(0);
    full = measure(n);
  }
  const double count = static_cast<double>(n);
  state.counters["store_B_per_msg"] = full.store / count;
  state.counters["index_B_per_msg"] = full.index / count;
  state.counters["index_addresses_B_per_msg"] = full.addresses / count;
  state.counters["app_B_per_msg"] = full.app / count;
  state.counters["window_B_per_msg"] = full.window / count;
  state.counters["catalogued_B_per_msg"] = full.settled / count;
  // The same stages less what they hold over an empty mailbox: what each message adds.
  state.counters["beyond_empty_app_B_per_msg"] = (full.app - empty.app) / count;
  state.counters["beyond_empty_window_B_per_msg"] = (full.window - empty.window) / count;
  state.counters["beyond_empty_B_per_msg"] = (full.settled - empty.settled) / count;
  // The loaded records as well: all a message costs once the window has settled.
  state.counters["total_B_per_msg"] =
      (full.store + full.settled - empty.store - empty.settled) / count;
  state.counters["first_frame_ms"] = full.first_frame_ms;
  state.counters["first_frame_cpu_ms"] = full.first_frame_cpu_ms;
  state.counters["rss_mb"] = full.rss_mb;
  state.counters["catalogued_rss_mb"] = full.settled_rss_mb;
  state.counters["empty_catalogued_MB"] = empty.settled / 1048576.0;
}
BENCHMARK(BM_BytesPerMessage)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
