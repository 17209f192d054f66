// Painting the three panes of a "wide" window (1280 x 800) into a Cairo surface with Pango text:
// a full repaint with a large current folder, and a frame where nothing changed. The cost must
// not grow with the folder: only the rows that show are laid out and painted, and the views the
// panes read are kept until the store changes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "pane/pane.hpp"
#include "sample/sample_mailbox.hpp"
#include "ui/cairo_scene.hpp"
#include "ui/layout_tree.hpp"
#include "ui/pango_text.hpp"
#include "ui/theme.hpp"

namespace {

using mail::pane::Pane;
using mail::pane::PaneKind;
using namespace zelk_ui;

mail::MailState folder_of(std::int64_t n) {
  mail::AccountList accounts = mail::sample::sample_accounts();
  mail::MailStore store{mail::current_account_config(accounts)};
  for (std::int64_t i = 0; i < n; ++i) {
    mail::MailMessage m;
    m.id = base::Uuid::new_v4();
    m.from = mail::Contact::make("Sender " + std::to_string(i % 97),
                                 "sender" + std::to_string(i % 97) + "@example.com");
    m.subject = "Status report number " + std::to_string(i);
    m.text_body = "Line one of message " + std::to_string(i) + "\nand more text below it.";
    m.date = 29'000'000 + i;
    m.read = i % 3 == 0;
    store.upsert(std::move(m));
  }
  mail::MailState s(std::move(accounts), std::move(store), nullptr);
  s.now_minutes = 29'000'000 + n;
  s.select_first_thread();
  return s;
}

struct Window {
  explicit Window(mail::MailState s)
      : state(std::move(s).into_shared()),
        sidebar(PaneKind::MailSidebar, state),
        list(PaneKind::MailList, state),
        reader(PaneKind::MailReader, state),
        scene(Size{1280, 800}, 1.0) {
    place(sidebar, {0, 0, 260, 800});
    place(list, {260, 0, 660, 800});
    place(reader, {660, 0, 1280, 800});
  }
  static void place(Pane& pane, const Rect& r) {
    LayoutTree tree;
    const NodeId node = pane.build_layout(tree, Theme::dark());
    (void)tree.compute(node, {r.width(), r.height()});
    pane.apply_layout(tree, node, r.x0, r.y0);
  }
  void paint() {
    DrawContext cx;
    for (Pane* pane : {&sidebar, &list, &reader}) {
      pane->draw(scene, Affine::identity(), text, theme, cx);
    }
  }

  mail::SharedMailState state;
  Pane sidebar;
  Pane list;
  Pane reader;
  CairoScene scene;
  PangoTextRenderer text;
  Theme theme = Theme::dark();
};

// A repaint after the store changed (a flag flipped), so every view is rebuilt.
void BM_PaintListAfterChange(benchmark::State& state) {
  Window w(folder_of(state.range(0)));
  w.paint();
  const base::Uuid id = *w.state.read([](const mail::MailState& s) { return s.selected; });
  for (auto _ : state) {
    w.state.write([&](mail::MailState& s) { s.store().set_read(id, true); });
    w.paint();
    benchmark::DoNotOptimize(w.scene.pixels().data());
  }
}
BENCHMARK(BM_PaintListAfterChange)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// A repaint where nothing in the mailbox changed (hover, scroll): no view is rebuilt.
void BM_PaintListUnchanged(benchmark::State& state) {
  Window w(folder_of(state.range(0)));
  w.paint();
  for (auto _ : state) {
    w.paint();
    benchmark::DoNotOptimize(w.scene.pixels().data());
  }
}
BENCHMARK(BM_PaintListUnchanged)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
