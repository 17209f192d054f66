// What the UI thread pays for the context menu and the shortcut card on one interaction: laying
// the card out and painting it with the real text renderer, painting the menu and building its
// accessibility tree over the sample mailbox, and one menu key.
#include <benchmark/benchmark.h>

#include "app/context_menu/context_menu_access.hpp"
#include "app/context_menu/context_menu_commands.hpp"
#include "app/context_menu/context_menu_input.hpp"
#include "app/context_menu/context_menu_paint.hpp"
#include "sample/sample_mailbox.hpp"
#include "shortcut_overlay/shortcut_overlay.hpp"
#include "ui/pango_text.hpp"
#include "ui/recording_scene.hpp"

namespace {

const zelk_ui::Rect kWindow{0, 0, 1280, 800};

void BM_ShortcutCardLayoutAndPaint(benchmark::State& bench) {
  const zelk_ui::Theme theme = zelk_ui::Theme::dark();
  zelk_ui::PangoTextRenderer text;
  mail::shortcut_overlay::ShortcutOverlay overlay;
  mail::shortcut_overlay::open_shortcut_overlay(overlay);
  zelk_ui::RecordingScene scene;
  for (auto _ : bench) {
    overlay.geometry.reset();
    mail::shortcut_overlay::layout_shortcut_overlay(overlay, kWindow, text, theme);
    scene.clear();
    mail::shortcut_overlay::draw_shortcut_overlay(overlay, scene, {}, text, theme);
    benchmark::DoNotOptimize(scene.ops().size());
  }
}
BENCHMARK(BM_ShortcutCardLayoutAndPaint);

struct MenuFixture {
  mail::SharedMailState state = mail::sample::sample_mail_state(nullptr).into_shared();
  mail::app::ContextMenu menu;
  MenuFixture() {
    const base::Uuid id = *state.read([](const mail::MailState& s) { return s.selected; });
    menu = *mail::app::open_context_menu(state, {id, 790, 206});
  }
};

void BM_ContextMenuPaintAndTree(benchmark::State& bench) {
  MenuFixture f;
  const zelk_ui::Theme theme = zelk_ui::Theme::dark();
  zelk_ui::PangoTextRenderer text;
  zelk_ui::RecordingScene scene;
  for (auto _ : bench) {
    scene.clear();
    f.state.read([&](const mail::MailState& s) {
      mail::app::paint_context_menu(scene, {}, text, theme, f.menu, s, kWindow, {800, 300});
      benchmark::DoNotOptimize(mail::app::context_menu_access_node(f.menu, s, kWindow, 1.0));
    });
  }
}
BENCHMARK(BM_ContextMenuPaintAndTree);

void BM_ContextMenuKey(benchmark::State& bench) {
  MenuFixture f;
  const zelk_ui::KeyEvent down{zelk_ui::KeyState::Pressed, zelk_ui::NamedKey::ArrowDown};
  for (auto _ : bench) benchmark::DoNotOptimize(mail::app::context_menu_key(f.menu, down));
}
BENCHMARK(BM_ContextMenuKey);

}  // namespace

BENCHMARK_MAIN();
