// The sidebar: title, compose pill, one card per account with its folders and unread badges, and
// the add-account row, each painted on the hit that layout_controls just built.
#include <fmt/format.h>

#include <algorithm>

#include "draw/avatar.hpp"
#include "draw/text_helpers.hpp"
#include "pane/pane.hpp"
#include "ui/icons.hpp"
#include "ui/painters/shapes.hpp"
#include "ui/scene.hpp"
#include "ui/text_renderer.hpp"
#include "ui/theme.hpp"

namespace mail::pane {

namespace {

// Falls back from display name to email, and to "New account" when both are empty.
std::string account_label(const StoredConfig& config) {
  if (!config.display_name.empty()) return config.display_name;
  if (!config.email.empty()) return config.email;
  return "New account";
}

}  // namespace

// Paints the background and title, then walks hits_ in order and paints each kind at its hit rect,
// so painting and hit tests agree. All state is read inside the state_.read callback.
void Pane::paint_sidebar(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                         zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme) const {
  using zelk_ui::Rect;
  const Rect& b = bounds_;
  const zelk_ui::Color white = zelk_ui::Colors::white();
  const double c_pad = theme.control_padding;
  scene.fill_rect(t, b, theme.sidebar_background);
  text.draw_text_weighted(scene, t, "Mail", {b.x0 + 60, b.y0 + 19}, 16, 2, theme.text_primary);

  state_.read([&](const MailState& s) {
    const auto hovered = [&](const Rect& r) { return r.contains(s.pointer); };
    const auto& entries = s.accounts().entries;
    // A stale active_index is clamped to the last account, and to 0 with no accounts, so it never
    // indexes past the end.
    const std::size_t active =
        std::min(s.accounts().active_index, entries.empty() ? std::size_t{0} : entries.size() - 1);
    // Only the first Compose hit is painted; any later one is skipped.
    bool compose_done = false;
    for (const PaneHit& hit : hits_) {
      const Rect& r = hit.rect;
      if (std::holds_alternative<target::Compose>(hit.target)) {
        if (compose_done) continue;
        compose_done = true;
        zelk_ui::fill_pill(scene, t, r, 10, hovered(r) ? theme.accent_hover : theme.accent);
        const double tw = memo_.measure(text, "Compose", 14, 2).width;
        // The icon plus its gap takes 26 pixels, and icon and label are centred together. For
        // example, a text width of 74 puts left 50 pixels left of centre.
        const double left = (r.x0 + r.x1) / 2 - (tw + 26) / 2;
        scene.draw_icon(t, zelk_ui::icon::Compose, {left, r.y0 + 11, left + 18, r.y0 + 29}, white);
        text.draw_text_weighted(scene, t, "Compose", {left + 26, r.y0 + 11}, 14, 2, white);
      } else if (const auto* open = std::get_if<target::OpenAccount>(&hit.target)) {
        // An account hit past the current entries is skipped rather than read out of range.
        if (open->account >= entries.size()) continue;
        const AccountEntry& entry = entries[open->account];
        if (open->account == active) {
          zelk_ui::fill_round(scene, t, r, 9, theme.selected_fill);
        } else if (hovered(r)) {
          zelk_ui::fill_round(scene, t, r, 9, theme.hover_fill);
        }
        scene.draw_icon(t, entry.collapsed ? zelk_ui::icon::Collapsed : zelk_ui::icon::Expanded,
                        {r.x0 + 6, r.y0 + 14, r.x0 + 22, r.y0 + 30}, theme.text_tertiary);
        const Contact contact = Contact::make(entry.config.display_name, entry.config.email);
        draw::draw_avatar(scene, t, text, theme, s.images, contact, r.x0 + 36, r.y0 + 22, 13,
                          entry.avatar_seed);
        const double width = r.width() - 108;
        text.draw_text_weighted(scene, t,
                                memo_.elide(text, account_label(entry.config), 13, width, 2),
                                {r.x0 + 54, r.y0 + 6}, 13, 2, theme.text_primary);
        text.draw_text(scene, t, memo_.elide(text, entry.config.email, 10.5f, width, 0),
                       {r.x0 + 54, r.y0 + 24}, 10.5f, theme.text_tertiary);
        // The settings button is a 30-pixel square at the card's top right, with its own hover
        // state separate from the card's.
        const Rect settings{r.x1 - 36, r.y0 + 7, r.x1 - 6, r.y0 + 37};
        const bool settings_hovered = hovered(settings);
        if (settings_hovered) zelk_ui::fill_pill(scene, t, settings, 8, theme.hover_fill);
        scene.draw_icon(t, zelk_ui::icon::Settings, settings.inset(7),
                        settings_hovered ? theme.text_primary : theme.text_tertiary);
      } else if (const auto* folder = std::get_if<target::OpenFolder>(&hit.target)) {
        // With no accounts, active is 0, so the empty check keeps folder hits for account 0 from
        // highlighting.
        const bool active_account = folder->account == active && !entries.empty();
        const bool is_active = active_account && folder->role == s.folder;
        if (is_active) {
          zelk_ui::fill_pill(scene, t, r, 8, theme.selected_fill);
          scene.fill_rect(t, {r.x0, r.y0 + 6, r.x0 + 3, r.y1 - 6}, theme.accent);
        } else if (hovered(r)) {
          zelk_ui::fill_pill(scene, t, r, 8, theme.hover_fill);
        }
        scene.draw_icon(t, folder_icon(folder->role), {r.x0 + 12, r.y0 + 9, r.x0 + 30, r.y0 + 27},
                        is_active ? theme.accent : theme.icon_secondary);
        double label_right = r.x1 - c_pad;
        // Unread counts come from the store by folder role and appear only on the active account's
        // folders; others show none.
        const std::size_t unread = active_account ? s.store().unread_count(folder->role) : 0;
        if (unread > 0) {
          const std::string count = fmt::format("{}", unread);
          const auto size = memo_.measure(text, count, 11, 2);
          // The badge is the count's width plus 14, but at least 20. The folder label must then
          // end c_pad left of the badge.
          const double bw = std::max(size.width + 14, 20.0);
          const Rect badge{r.x1 - c_pad - bw, r.y0 + 8, r.x1 - c_pad, r.y0 + 28};
          zelk_ui::fill_pill(scene, t, badge, 10,
                             is_active ? theme.accent : theme.badge_background);
          text.draw_text_weighted(
              scene, t, count,
              {badge.center().x - size.width / 2, badge.center().y - size.height / 2}, 11, 2,
              white);
          label_right = badge.x0 - c_pad;
        }
        const int weight = is_active ? 2 : 0;
        const std::string label = memo_.elide(text, folder_display_name(folder->role), 13,
                                              label_right - (r.x0 + 40), weight);
        // The label is centred vertically on r.y0+18, using the line height at its weight.
        const double h = text.line_height(13, weight);
        text.draw_text_weighted(scene, t, label, {r.x0 + 40, r.y0 + 18 - h / 2}, 13, weight,
                                is_active ? theme.text_primary : theme.text_secondary);
      } else if (std::holds_alternative<target::AddAccount>(hit.target)) {
        const bool hover = hovered(r);
        if (hover) zelk_ui::fill_pill(scene, t, r, 9, theme.hover_fill);
        const zelk_ui::Color colour = hover ? theme.accent_hover : theme.accent;
        scene.draw_icon(t, zelk_ui::icon::Add, {r.x0 + 12, r.y0 + 11, r.x0 + 28, r.y0 + 27},
                        colour);
        text.draw_text_weighted(scene, t, "Add account", {r.x0 + 38, r.y0 + 11}, 13, 2, colour);
      }
    }
  });
}

}  // namespace mail::pane
