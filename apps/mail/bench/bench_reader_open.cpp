// Opening and painting a 1 MB message in the reader (620 x 800, Pango text): the first paint after
// the selection changed, and a later paint of the same message. One plain-text message, and one
// whose only body is HTML (its text derived from the HTML, its document sent to the web view).
#include <benchmark/benchmark.h>

#include <string>

#include "pane/pane.hpp"
#include "ui/cairo_scene.hpp"
#include "ui/layout_tree.hpp"
#include "ui/pango_text.hpp"
#include "ui/theme.hpp"

namespace {

using mail::pane::Pane;
using mail::pane::PaneKind;
using namespace zelk_ui;

constexpr std::size_t kBytes = 1 << 20;

mail::MailMessage big_message(bool html) {
  mail::MailMessage m;
  m.id = base::Uuid::new_v4();
  m.from = mail::Contact::make("Big", "big@example.com");
  m.subject = html ? "One megabyte of HTML" : "One megabyte of text";
  m.read = true;
  std::string body;
  for (int i = 0; body.size() < kBytes; ++i) {
    const std::string line =
        "Line " + std::to_string(i) + " of a long report, with enough words to wrap now and then.";
    body += html ? "<p>" + line + "</p>\n" : line + "\n";
  }
  if (html) {
    m.html_body = std::move(body);
  } else {
    m.text_body = std::move(body);
  }
  return m;
}

struct Reader {
  Reader(bool html) : message(big_message(html)), other(big_message(html)) {
    mail::AccountList accounts;
    mail::MailStore store{mail::current_account_config(accounts)};
    store.upsert(message);
    store.upsert(other);
    state = std::make_unique<mail::SharedMailState>(
        mail::MailState(std::move(accounts), std::move(store), nullptr).into_shared());
    pane = std::make_unique<Pane>(PaneKind::MailReader, *state);
    LayoutTree tree;
    const NodeId node = pane->build_layout(tree, theme);
    (void)tree.compute(node, {620, 800});
    pane->apply_layout(tree, node, 0, 0);
  }
  void select(const base::Uuid& id) {
    state->write([&](mail::MailState& s) { s.selected = id; });
    pane->layout_controls();
  }
  void paint() {
    DrawContext cx;
    pane->draw(scene, Affine::identity(), text, theme, cx);
  }

  mail::MailMessage message;
  mail::MailMessage other;
  std::unique_ptr<mail::SharedMailState> state;
  std::unique_ptr<Pane> pane;
  CairoScene scene{Size{620, 800}, 1.0};
  PangoTextRenderer text;
  Theme theme = Theme::dark();
};

// Each iteration opens the other message and paints it once.
void BM_OpenAndFirstPaint(benchmark::State& state) {
  Reader r(state.range(0) == 1);
  bool flip = false;
  for (auto _ : state) {
    r.select(flip ? r.other.id : r.message.id);
    flip = !flip;
    r.paint();
    benchmark::DoNotOptimize(r.scene.pixels().data());
  }
}
BENCHMARK(BM_OpenAndFirstPaint)->Arg(0)->Arg(1)->ArgName("html")->Unit(benchmark::kMillisecond);

void BM_LaterPaint(benchmark::State& state) {
  Reader r(state.range(0) == 1);
  r.select(r.message.id);
  r.paint();
  for (auto _ : state) {
    r.paint();
    benchmark::DoNotOptimize(r.scene.pixels().data());
  }
}
BENCHMARK(BM_LaterPaint)->Arg(0)->Arg(1)->ArgName("html")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
