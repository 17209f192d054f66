// One keystroke in the open compose window as the application handles it: the event routed into
// the window, then the whole window painted with the real text renderer into a real surface.
#include <benchmark/benchmark.h>

#include <string>

#include "compose/compose_window.hpp"
#include "document/document.hpp"
#include "ui/cairo_scene.hpp"
#include "ui/pango_text.hpp"

namespace {

void BM_ComposeKeystrokeAndPaint(benchmark::State& state) {
  zelk_ui::PangoTextRenderer text;
  const auto theme = zelk_ui::Theme::dark();
  zelk_ui::CairoScene scene({1280, 800}, 1.0);
  zelk_document::Document doc;
  zelk_ui::DrawContext cx;
  mail::compose::ComposeWindow window(false);
  std::string body;
  for (int i = 0; i < static_cast<int>(state.range(0)); ++i)
    body += "Paragraph " + std::to_string(i) +
            " of the reply, long enough to wrap once or twice "
            "inside the composer's body at its default width.\n";
  window.prefill("Ana Lima <ana@example.com>", "Re: Launch plan", body);
  window.set_viewport({0, 0, 1280, 800});
  const zelk_ui::Event letter = zelk_ui::KeyEvent{zelk_ui::KeyState::Pressed, std::string("x")};
  const zelk_ui::Event backspace =
      zelk_ui::KeyEvent{zelk_ui::KeyState::Pressed, zelk_ui::NamedKey::Backspace};
  bool type = true;
  for (auto _ : state) {
    window.handle_event(type ? letter : backspace, {}, doc, 1.0);
    type = !type;
    scene.clear(theme.list_background);
    window.draw_composer(scene, zelk_ui::Affine::identity(), text, theme, cx);
    window.draw_fields(scene, zelk_ui::Affine::identity(), text, theme, cx);
  }
}
BENCHMARK(BM_ComposeKeystrokeAndPaint)->Arg(10)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
