#pragma once
// Painting of the context menu and the purge dialog. Both read their rectangles from
// context_menu_geometry.hpp and change nothing.
#include "app/context_menu/context_menu.hpp"
#include "state/mail_state.hpp"
#include "ui/scene.hpp"
#include "ui/text_renderer.hpp"
#include "ui/theme.hpp"

namespace mail::app {

// The hovered entry (first under `pointer`) gets the strong highlight; without one the selected
// entry gets the weak one.
void paint_context_menu(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                        zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                        const ContextMenu& menu, const MailState& state,
                        const zelk_ui::Rect& window, zelk_ui::Point pointer);

void paint_purge_dialog(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                        zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                        const PurgeConfirmation& confirmation, const zelk_ui::Rect& window);

}  // namespace mail::app
