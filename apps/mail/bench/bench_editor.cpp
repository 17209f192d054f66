// One keystroke in a long message body: the edit, the layout of every block and the paint of the
// visible ones, with the real text renderer into a real surface.
#include <benchmark/benchmark.h>

#include <string>

#include "ui/cairo_scene.hpp"
#include "ui/pango_text.hpp"
#include "wysiwyg/wysiwyg_editor.hpp"

namespace {

// 500 paragraphs of about 200 characters: a 100 KB body.
std::string long_body() {
  std::string body;
  for (int i = 0; i < 500; ++i) {
    if (i > 0) body += '\n';
    std::string paragraph = "Paragraph " + std::to_string(i) + ": ";
    while (paragraph.size() < 200) paragraph += "the launch plan moves one step further ";
    body += paragraph.substr(0, 200);
  }
  return body;
}

void BM_EditorKeystroke(benchmark::State& state) {
  zelk_ui::PangoTextRenderer text;
  const auto theme = zelk_ui::Theme::dark();
  zelk_ui::CairoScene scene({560, 460}, 1.0);
  mail::wysiwyg::WysiwygEditor editor;
  editor.set_plain_text(long_body());
  editor.set_rect({14, 140, 546, 380});
  editor.set_focused(true);
  editor.set_cursor({250, 100});
  editor.layout(text, theme);
  const zelk_ui::KeyEvent letter{zelk_ui::KeyState::Pressed, std::string("x")};
  const zelk_ui::KeyEvent backspace{zelk_ui::KeyState::Pressed, zelk_ui::NamedKey::Backspace};
  bool type = true;
  for (auto _ : state) {
    editor.handle_key(type ? letter : backspace, {});
    type = !type;
    editor.layout(text, theme);
    scene.clear(theme.panel_background);
    editor.paint(scene, zelk_ui::Affine::identity(), text, theme);
  }
  state.SetLabel(std::to_string(editor.to_plain_text().size()) + " bytes");
}
BENCHMARK(BM_EditorKeystroke)->Unit(benchmark::kMillisecond);

// The same body shaped from nothing, as every frame would without the block layout cache.
void BM_EditorShapeEveryBlock(benchmark::State& state) {
  zelk_ui::PangoTextRenderer text;
  const auto theme = zelk_ui::Theme::dark();
  const std::string body = long_body();
  for (auto _ : state) {
    mail::wysiwyg::WysiwygEditor editor;
    editor.set_plain_text(body);
    editor.set_rect({14, 140, 546, 380});
    editor.layout(text, theme);
    benchmark::DoNotOptimize(editor.max_scroll());
  }
}
BENCHMARK(BM_EditorShapeEveryBlock)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
