// One full paint of a busy 1280 x 800 window (sidebar, list rows with avatars, elided mixed-script
// subjects, icons, buttons, a toast) into a Cairo surface with Pango text.
#include <benchmark/benchmark.h>

#include "ui/cairo_scene.hpp"
#include "ui/pango_text.hpp"
#include "ui/tests/probe_widget.hpp"
#include "ui/theme.hpp"

namespace {

using namespace zelk_ui;

void BM_FullPaint(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0));
  testing::ProbeLog log;
  testing::ProbeWidget probe(log, 12);
  const Theme theme = Theme::dark();
  LayoutTree tree(scale);
  const NodeId node = probe.build_layout(tree, theme);
  (void)tree.compute(node, Size{1280, 800});
  probe.apply_layout(tree, node, 0, 0);
  CairoScene scene(Size{1280, 800}, scale);
  PangoTextRenderer text;
  DrawContext cx;
  for (auto _ : state) {
    scene.fill_rect(Affine::identity(), Rect{0, 0, 1280, 800}, theme.list_background);
    probe.draw(scene, Affine::identity(), text, theme, cx);
    benchmark::DoNotOptimize(scene.pixels().data());
  }
}
BENCHMARK(BM_FullPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
