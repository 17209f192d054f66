// Whole interactions as a user feels them: a real input event handed to the window's frame loop and
// the frame that follows (event, state, layout, paint), at 1280x800 over generated mailboxes of
// 10,000 and 100,000 messages whose longest conversations hold 50 messages. The window starts on
// the longest conversation near the top of the Inbox, so the reader shows a long thread.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "app/mail_app.hpp"
#include "generated_mailbox.hpp"
#include "ui/cairo_scene.hpp"
#include "ui/launch/frame_loop.hpp"
#include "ui/pango_text.hpp"
#include "ui/theme.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kLongestConversation = 50;
constexpr zelk_ui::Size kWindow{1280, 800};

mail::MailState generated_state(std::size_t count) {
  mail::AccountList accounts;
  mail::StoredConfig config;
  config.email = "me@mail.test";
  accounts.entries.push_back(mail::AccountEntry::make(config));
  mail::MailState state(std::move(accounts),
                        mail::bench::MailboxGenerator(count, kLongestConversation).mailbox(count),
                        nullptr);
  // The longest conversation among the first screens of the Inbox.
  const auto rows = state.visible_rows();
  std::size_t longest = 0;
  for (std::size_t i = 0; i < std::min<std::size_t>(rows.size(), 200); ++i) {
    if (rows[i].count > rows[longest].count) longest = i;
  }
  if (!rows.empty()) state.selected = rows[longest].id;
  return state;
}

double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// One window over a generated mailbox, settled after its first frames.
class Window {
 public:
  explicit Window(std::size_t messages)
      : state_(generated_state(messages).into_shared()),
        loop_(mail::app::MailApp::build(state_, std::nullopt,
                                        mail::app::SampleDirectory::without_directory()),
              zelk_ui::launch::DocumentSlot::in_memory(), zelk_ui::Theme::dark(), kWindow, 1.0),
        scene_(kWindow, 1.0) {
    for (int i = 0; i < 5; ++i) frame();
  }

  void frame() {
    loop_.frame(scene_, text_, now_);
    now_ += std::chrono::milliseconds(16);
  }

  void send(const zelk_ui::Event& event) { loop_.dispatch(event, {}, now_); }

  // The event and its frame: the wall time in seconds; the UI thread's processor time is added to
  // `cpu`, which a loaded machine does not stretch.
  double interact(const zelk_ui::Event& event, double* cpu = nullptr) {
    return timed([&] { send(event); }, cpu);
  }

  // As in the window, whose surface is made anew at each size: the frame paints all of it.
  double resize(zelk_ui::Size size, double* cpu) {
    const double wall = timed(
        [&] {
          loop_.resize(size, 1.0);
          scene_.resize(
              {static_cast<int>(std::ceil(size.width)), static_cast<int>(std::ceil(size.height))});
        },
        cpu);
    widths_.insert(size.width);
    return wall;
  }

  // The first account's folders, as the sidebar lays them out at the window's size.
  static constexpr zelk_ui::Point kArchive{76, 322}, kInbox{76, 178};

  // A click on `at`: the pointer moved there, pressed and released, with the frame after each.
  // `press`, when given, is set to the wall time of the press and its frame alone.
  double click(zelk_ui::Point at, double* cpu, double* press = nullptr) {
    using zelk_ui::PointerButton, zelk_ui::ButtonState;
    return timed(
        [&] {
          send(zelk_ui::PointerMove{at});
          frame();
          const auto pressed = Clock::now();
          send(PointerButton{.state = ButtonState::Pressed});
          frame();
          if (press != nullptr)
            *press = std::chrono::duration<double>(Clock::now() - pressed).count();
          send(PointerButton{.state = ButtonState::Released});
        },
        cpu);
  }

  // The wall time of a click on the Archive, whole and its press alone (the press shows the
  // folder, and a hand holds the button down for longer than a frame); `shown` tells whether it
  // showed the Archive.
  struct ArchiveClick {
    double click = 0;
    double press = 0;
    bool shown = false;
  };
  ArchiveClick click_archive() {
    ArchiveClick out;
    out.click = click(kArchive, nullptr, &out.press);
    out.shown =
        state_.read([](const mail::MailState& s) { return s.folder == mail::FolderRole::Archive; });
    return out;
  }

  // Whether a frame was painted at this window width since the window was built.
  bool painted_at(double width) const { return widths_.contains(width); }

  std::uint64_t paints() const { return loop_.paints(); }

  template <class F>
  double timed(F&& step, double* cpu) {
    const double cpu_start = thread_seconds();
    const std::uint64_t paints = loop_.paints();
    const auto start = Clock::now();
    step();
    frame();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    if (cpu != nullptr) {
      const double spent = thread_seconds() - cpu_start;
      *cpu += spent;
      slowest_ = std::max(slowest_, wall);
      slowest_cpu_ = std::max(slowest_cpu_, spent);
      if (loop_.paints() != paints) repainted_ += scene_.repainted_pixels();
    }
    return wall;
  }

  // The device pixels the last frame painted again.
  std::size_t last_repainted() const { return scene_.repainted_pixels(); }
  // The pixels the measured interactions painted again since the last call.
  std::size_t take_repainted() { return std::exchange(repainted_, 0); }
  // The wall time and the processor time of the slowest measured interaction since the last
  // call, in seconds.
  double take_slowest() { return std::exchange(slowest_, 0.0); }
  double take_slowest_cpu() { return std::exchange(slowest_cpu_, 0.0); }

  template <class F>
  decltype(auto) peek(F&& f) const {
    return state_.read(std::forward<F>(f));
  }

  // Changes the state as something other than an event would (a refresh landing).
  template <class F>
  void change(F&& f) {
    state_.write(std::forward<F>(f));
  }

  // Puts a message back into the Inbox and selects it again, outside any measured interaction.
  void restore_to_inbox(const base::Uuid& id) {
    state_.write([&](mail::MailState& s) {
      s.move_message(loop_.document().document(), id, mail::FolderRole::Inbox);
      s.selected = id;
      s.changed = true;
    });
    loop_.document().commit();
    frame();
  }

  // Marks the selected message read as reading it would, outside any measured interaction.
  void read_selected() {
    state_.write([&](mail::MailState& s) {
      if (s.selected) s.set_read(loop_.document().document(), *s.selected, true);
    });
    loop_.document().commit();
    frame();
  }

 private:
  mail::SharedMailState state_;
  zelk_ui::launch::FrameLoop loop_;
  zelk_ui::CairoScene scene_;
  zelk_ui::PangoTextRenderer text_;
  zelk_ui::Instant now_{std::chrono::hours(1)};
  std::size_t repainted_ = 0;
  double slowest_ = 0;
  double slowest_cpu_ = 0;
  std::set<double> widths_{kWindow.width};
};

// One window per mailbox size, kept between benchmarks: building one costs seconds at 100,000.
Window& window(std::int64_t messages) {
  static std::map<std::int64_t, std::unique_ptr<Window>> windows;
  auto& slot = windows[messages];
  if (!slot) slot = std::make_unique<Window>(static_cast<std::size_t>(messages));
  return *slot;
}

// The mean processor time of the measured interactions in milliseconds, the wall and processor
// time of the slowest one (a mean hides the one frame a user feels), and the thousands of pixels
// each painted again: the paint's work, which a loaded machine does not change.
void report(benchmark::State& state, Window& w, double cpu) {
  const auto n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["cpu_ms"] = 1e3 * cpu / n;
  state.counters["max_ms"] = 1e3 * w.take_slowest();
  state.counters["max_cpu_ms"] = 1e3 * w.take_slowest_cpu();
  state.counters["repainted_kpx"] = 1e-3 * static_cast<double>(w.take_repainted()) / n;
}

zelk_ui::Event key(zelk_ui::NamedKey k) {
  return zelk_ui::KeyEvent{zelk_ui::KeyState::Pressed, k};
}

zelk_ui::Event key(std::string text) {
  return zelk_ui::KeyEvent{zelk_ui::KeyState::Pressed, std::move(text)};
}

std::optional<base::Uuid> selected(const Window& w) {
  return w.peek([](const mail::MailState& s) { return s.selected; });
}

// A flag of the selected message; false when nothing is selected.
template <class F>
bool selected_flag(const Window& w, F&& flag) {
  return w.peek([&](const mail::MailState& s) {
    const mail::MailMessage* m = s.selected ? s.store().get(*s.selected) : nullptr;
    return m != nullptr && flag(*m);
  });
}

// An event that changed nothing would measure an idle frame; each benchmark first checks that its
// event does what a user sees it do.
bool check(benchmark::State& state, bool took_effect) {
  if (!took_effect) state.SkipWithError("the event did not take effect");
  return took_effect;
}

// Each measured event alternates with its opposite, measured too, so the window stays in place.
void run_pair(benchmark::State& state, const zelk_ui::Event& there, const zelk_ui::Event& back) {
  Window& w = window(state.range(0));
  const auto paints = w.paints();
  bool forth = true;
  double cpu = 0;
  for (auto _ : state) {
    state.SetIterationTime(w.interact(forth ? there : back, &cpu));
    forth = !forth;
  }
  state.counters["paints"] = static_cast<double>(w.paints() - paints);
  report(state, w, cpu);
}

bool selection_moves(benchmark::State& state, Window& w) {
  const auto before = selected(w);
  w.interact(key(zelk_ui::NamedKey::ArrowDown));
  const auto after = selected(w);
  w.interact(key(zelk_ui::NamedKey::ArrowUp));
  return check(state, after != before && selected(w) == before);
}

void BM_ArrowDown(benchmark::State& state) {
  Window& w = window(state.range(0));
  if (!selection_moves(state, w)) return;
  double cpu = 0;
  for (auto _ : state) {
    state.SetIterationTime(w.interact(key(zelk_ui::NamedKey::ArrowDown), &cpu));
    w.interact(key(zelk_ui::NamedKey::ArrowUp));
  }
  report(state, w, cpu);
}

void BM_ArrowUp(benchmark::State& state) {
  Window& w = window(state.range(0));
  if (!selection_moves(state, w)) return;
  double cpu = 0;
  for (auto _ : state) {
    w.interact(key(zelk_ui::NamedKey::ArrowDown));
    state.SetIterationTime(w.interact(key(zelk_ui::NamedKey::ArrowUp), &cpu));
  }
  report(state, w, cpu);
}

// ArrowDown on and on, as someone reading down the Inbox: every step opens a conversation not shown
// before, whose texts were never shaped. The selection goes on from where the last run stopped.
void BM_ReadDown(benchmark::State& state) {
  Window& w = window(state.range(0));
  if (!selection_moves(state, w)) return;
  double cpu = 0;
  for (auto _ : state) {
    state.SetIterationTime(w.interact(key(zelk_ui::NamedKey::ArrowDown), &cpu));
  }
  report(state, w, cpu);
}

// "s" stars the selected message and, pressed again, takes the star off.
void BM_ToggleStar(benchmark::State& state) {
  Window& w = window(state.range(0));
  const auto starred = [&] { return selected_flag(w, [](const auto& m) { return m.starred; }); };
  const bool before = starred();
  w.interact(key("s"));
  const bool flipped = starred() != before;
  w.interact(key("s"));
  if (!check(state, flipped && starred() == before)) return;
  run_pair(state, key("s"), key("s"));
}

// "u" marks the selected message unread; between presses it is read again, unmeasured.
void BM_MarkUnread(benchmark::State& state) {
  Window& w = window(state.range(0));
  w.read_selected();
  w.interact(key("u"));
  if (!check(state, !selected_flag(w, [](const auto& m) { return m.read; }))) return;
  double cpu = 0;
  for (auto _ : state) {
    w.read_selected();
    state.SetIterationTime(w.interact(key("u"), &cpu));
  }
  report(state, w, cpu);
}

// "e" archives the selected message, the newest of a long conversation, and the list selects its
// first row; between presses the message goes back to the Inbox and is selected again, unmeasured.
// The conversation it leaves and the folders it moves between change; the rest of the list not.
void BM_Archive(benchmark::State& state) {
  Window& w = window(state.range(0));
  const auto id = selected(w);
  const auto folder_of = [&](const base::Uuid& of) {
    return w.peek([&](const mail::MailState& s) { return s.store().get(of)->folder; });
  };
  w.interact(key("e"));
  const bool archived = id && folder_of(*id) == mail::FolderRole::Archive;
  if (id) w.restore_to_inbox(*id);
  if (!check(state, archived && selected(w) == id)) return;
  double cpu = 0;
  for (auto _ : state) {
    state.SetIterationTime(w.interact(key("e"), &cpu));
    w.restore_to_inbox(*id);
  }
  report(state, w, cpu);
}

// A refresh landing: 50 new messages, replies to the 50 newest conversations of the Inbox, loaded
// in one change, and the frame after it. Between landings they leave again, unmeasured. A frame
// without input gives the launch's backlogs (seeding the document) up to 8 ms, so they are done
// first: what is measured is the landing's own work.
void BM_MailArrives(benchmark::State& state) {
  static constexpr std::size_t kRefresh = 50;
  Window& w = window(state.range(0));
  const auto seeding = [&] {
    return w.peek([](const mail::MailState& s) { return s.seed_backlog.waiting(); });
  };
  for (int frames = 0; frames < 100'000 && seeding(); ++frames) w.frame();
  const std::vector<mail::MailMessage> arrivals = w.peek([](const mail::MailState& s) {
    return mail::bench::replies_to_rows(s.store(), s.list_rows(), kRefresh);
  });
  const auto land = [&] {
    w.change([&](mail::MailState& s) {
      for (const mail::MailMessage& m : arrivals) s.store().upsert(m);
      s.changed = true;
    });
  };
  const auto leave = [&] {
    w.change([&](mail::MailState& s) {
      for (const mail::MailMessage& m : arrivals) s.store().remove(m.id);
      s.changed = true;
    });
    w.frame();
  };
  const auto rows = [&] { return w.peek([](const mail::MailState& s) { return s.list_rows(); }); };
  const auto before = rows();
  w.timed(land, nullptr);
  const bool landed = rows().front().id == arrivals.front().id;
  leave();
  if (!check(state, arrivals.size() == kRefresh && landed && rows() == before)) return;
  double cpu = 0;
  for (auto _ : state) {
    state.SetIterationTime(w.timed(land, &cpu));
    leave();
  }
  report(state, w, cpu);
}

// A window edge dragged a pixel at a time, narrower and back, each size a new frame.
void BM_Resize(benchmark::State& state) {
  Window& w = window(state.range(0));
  int step = 0;
  double cpu = 0;
  for (auto _ : state) {
    const int phase = step++ % 128;
    const double narrower = phase < 64 ? phase : 128 - phase;
    state.SetIterationTime(w.resize({kWindow.width - narrower, kWindow.height}, &cpu));
  }
  report(state, w, cpu);
  w.resize(kWindow, nullptr);
}

// A window edge dragged across widths the window has never been painted at, as a user's first drag
// meets them: a pixel narrower each frame from 2560 down to 880 (the narrowest that keeps three
// panes), then the same walk half a pixel over (a fractional text scale gives such widths), then a
// quarter, and so on. Widths another benchmark painted are passed over.
void BM_ResizeDrag(benchmark::State& state) {
  static constexpr double kWidest = 2560, kNarrowest = 880;
  Window& w = window(state.range(0));
  // Kept per window, so that a second run goes on where the first stopped.
  static std::map<std::int64_t, std::pair<int, double>> walks;
  auto& [pass, width] = walks.try_emplace(state.range(0), 0, kWidest + 1).first->second;
  // The offset of pass p: 0, 1/2, 1/4, 3/4, 1/8, 5/8, ... (each new pass halves the gaps).
  const auto offset = [](int p) {
    double o = 0, bit = 0.5;
    for (int rest = p; rest > 0; rest >>= 1, bit /= 2) {
      if ((rest & 1) != 0) o += bit;
    }
    return o;
  };
  const auto next_width = [&] {
    do {
      width -= 1;
      if (width < kNarrowest) width = kWidest + offset(++pass);
    } while (w.painted_at(width));
    return width;
  };
  double cpu = 0;
  for (auto _ : state) {
    state.SetIterationTime(w.resize({next_width(), kWindow.height}, &cpu));
  }
  report(state, w, cpu);
  w.resize(kWindow, nullptr);
}

// Typing "budget" into the search field letter by letter, then erasing it, each keystroke measured.
void BM_SearchKeystroke(benchmark::State& state) {
  Window& w = window(state.range(0));
  w.interact(key("/"));
  w.interact(key("b"));
  const bool typed = w.peek([](const mail::MailState& s) { return s.search_query == "b"; });
  w.interact(key(zelk_ui::NamedKey::Backspace));
  if (!check(state, typed)) return;
  static constexpr std::string_view kWord = "budget";
  std::size_t step = 0;
  double cpu = 0;
  for (auto _ : state) {
    const std::size_t phase = step++ % (2 * kWord.size());
    const zelk_ui::Event event = phase < kWord.size() ? key(std::string(1, kWord[phase]))
                                                      : key(zelk_ui::NamedKey::Backspace);
    state.SetIterationTime(w.interact(event, &cpu));
  }
  report(state, w, cpu);
  while (step++ % (2 * kWord.size()) != 0) w.interact(key(zelk_ui::NamedKey::Backspace));
  w.interact(key(zelk_ui::NamedKey::Escape));
}

// Entering a search and leaving it: the first letter typed into the empty field and the Backspace
// that empties it again, each measured. Each selects the first row it leaves: where the first hit
// is not the newest conversation (as at 10,000), the list and the reader change whole.
void BM_SearchEnterLeave(benchmark::State& state) {
  Window& w = window(state.range(0));
  w.interact(key("/"));
  w.interact(key("b"));
  const bool entered = w.peek([](const mail::MailState& s) { return s.search_query == "b"; });
  w.interact(key(zelk_ui::NamedKey::Backspace));
  if (!check(state, entered)) return;
  run_pair(state, key("b"), key(zelk_ui::NamedKey::Backspace));
  if (state.iterations() % 2 != 0) w.interact(key(zelk_ui::NamedKey::Backspace));
  w.interact(key(zelk_ui::NamedKey::Escape));
}

// Clicking another folder in the sidebar and clicking the Inbox again: each click (the pointer
// moved there, pressed and released, with the frame after each) measured. Beside, the first click
// on the Archive in a window of its own, right after launch as a user's first: in the shared
// window, other benchmarks have shaped its texts already (a search lists archived mail).
void BM_SwitchFolder(benchmark::State& state) {
  static std::map<std::int64_t, Window::ArchiveClick> firsts;
  if (!firsts.contains(state.range(0)))
    firsts[state.range(0)] = Window(static_cast<std::size_t>(state.range(0))).click_archive();
  const Window::ArchiveClick& first = firsts[state.range(0)];
  Window& w = window(state.range(0));
  const auto folder = [&] { return w.peek([](const mail::MailState& s) { return s.folder; }); };
  const bool switched = w.click_archive().shown;
  w.click(Window::kInbox, nullptr);
  if (!check(state, first.shown && switched && folder() == mail::FolderRole::Inbox)) return;
  bool forth = true;
  double cpu = 0;
  for (auto _ : state) {
    state.SetIterationTime(w.click(forth ? Window::kArchive : Window::kInbox, &cpu));
    forth = !forth;
  }
  report(state, w, cpu);
  state.counters["first_showing_ms"] = 1e3 * first.click;
  state.counters["first_press_ms"] = 1e3 * first.press;
  if (!forth) w.click(Window::kInbox, nullptr);
}

// The mouse wheel turned `lines` (negative towards the user, down the content) and back with the
// pointer over `at`: each turn measured. A turn that paints nothing did not scroll.
void run_scroll(benchmark::State& state, zelk_ui::Point at, double lines) {
  Window& w = window(state.range(0));
  const zelk_ui::Event there = zelk_ui::Scroll{zelk_ui::LineDelta{0, lines}};
  const zelk_ui::Event back = zelk_ui::Scroll{zelk_ui::LineDelta{0, -lines}};
  w.interact(zelk_ui::PointerMove{at});
  w.interact(there);
  const bool scrolled = w.last_repainted() > 0;
  w.interact(back);
  if (!check(state, scrolled)) return;
  run_pair(state, there, back);
}

void BM_ScrollList(benchmark::State& state) {
  run_scroll(state, {430, 400}, -3);
}

// Over the reader, showing a long conversation: the arrow keys go down the list to one of at least
// 20 messages first. It opens at its newest message, at the end, so the wheel turns up first.
void BM_ScrollReader(benchmark::State& state) {
  Window& w = window(state.range(0));
  const auto members = [&] {
    return w.peek([](const mail::MailState& s) { return s.selected_conversation().size(); });
  };
  for (int step = 0; step < 500 && members() < 20; ++step)
    w.interact(key(zelk_ui::NamedKey::ArrowDown));
  run_scroll(state, {900, 400}, 3);
}

#define SIZES ->Arg(10'000)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)

BENCHMARK(BM_ArrowDown) SIZES;
BENCHMARK(BM_ArrowUp) SIZES;
BENCHMARK(BM_ReadDown) SIZES;
BENCHMARK(BM_ToggleStar) SIZES;
BENCHMARK(BM_MarkUnread) SIZES;
BENCHMARK(BM_Archive) SIZES;
BENCHMARK(BM_MailArrives) SIZES;
BENCHMARK(BM_Resize) SIZES;
BENCHMARK(BM_ResizeDrag) SIZES;
BENCHMARK(BM_SearchKeystroke) SIZES;
BENCHMARK(BM_SearchEnterLeave) SIZES;
BENCHMARK(BM_SwitchFolder) SIZES;
BENCHMARK(BM_ScrollList) SIZES;
BENCHMARK(BM_ScrollReader) SIZES;

}  // namespace

BENCHMARK_MAIN();
