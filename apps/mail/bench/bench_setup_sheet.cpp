// One keystroke in the setup sheet's address field as the window handles it: the key routed into
// the field with the look-up it starts, then the sheet painted with the real text renderer into a
// real surface and described for assistive technology.
#include <benchmark/benchmark.h>

#include "app/setup/setup_sheet.hpp"
#include "document/document.hpp"
#include "ui/cairo_scene.hpp"
#include "ui/pango_text.hpp"

namespace {

void BM_SetupKeystrokePaintAndDescribe(benchmark::State& state) {
  zelk_ui::PangoTextRenderer text;
  const auto theme = zelk_ui::Theme::dark();
  zelk_ui::CairoScene scene({1100, 780}, 1.0);
  zelk_document::Document doc;
  zelk_ui::DrawContext cx;
  mail::app::SetupServices services(mail::MailState(mail::AccountList{}, nullptr).into_shared());
  services.offline_discovery = true;
  mail::app::SetupSheet sheet(std::move(services));
  sheet.set_viewport({0, 0, 1100, 780});
  sheet.open(std::nullopt);
  sheet.set_field_text(1, "jordan.reyes@corp.example");
  const zelk_ui::Event letter = zelk_ui::KeyEvent{zelk_ui::KeyState::Pressed, std::string("x")};
  const zelk_ui::Event backspace =
      zelk_ui::KeyEvent{zelk_ui::KeyState::Pressed, zelk_ui::NamedKey::Backspace};
  bool type = true;
  for (auto _ : state) {
    sheet.handle_event(type ? letter : backspace, {}, doc, 1.0);
    type = !type;
    scene.clear(theme.list_background);
    sheet.measure(text, theme);
    sheet.paint(scene, zelk_ui::Affine::identity(), text, theme, cx, {});
    benchmark::DoNotOptimize(sheet.accessibility());
  }
}
BENCHMARK(BM_SetupKeystrokePaintAndDescribe)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
