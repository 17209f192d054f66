/*
 * Computes every rectangle of the setup sheet from a SetupLayoutInput alone. layout_setup_form
 * first sizes the card from the window to learn the column width. It then uses the note heights
 * measured for the last layout to decide whether the OAuth note sits beside or under the sign-in
 * button, and sizes the card again with the note's room. Form rows are placed downward from the
 * viewport top minus the scroll and kept only when wholly inside the viewport, while the footer
 * buttons are pushed unconditionally; clicks and painting both read the resulting rows.
 */
#include "app/setup/setup_layout.hpp"

#include <algorithm>

namespace mail::app {
namespace {

using zelk_ui::Rect;

constexpr double kCardInset = 26;
constexpr double kColumnGap = 12;
// Narrower than this beside the sign-in button, or taller than the button there, the OAuth note
// goes under it.
constexpr double kNoteBesideMin = 160;

// Rows outside the scrolled viewport are neither hit nor painted.
void push_visible(std::vector<SetupRow>& rows, const Rect& r, const Rect& viewport,
                  SetupRowKind kind, std::size_t payload) {
  // A row must lie wholly inside the viewport, with 0.5 px slack for rounding; a half-scrolled row
  // is dropped whole, so it is neither clickable nor painted. Example: with the viewport top at
  // 100, a row top of 99.7 is kept and 99 is dropped.
  if (r.y0 < viewport.y0 - 0.5 || r.y1 > viewport.y1 + 0.5) return;
  rows.push_back({r, kind, payload});
}

}  // namespace

Rect setup_card_rect(const Rect& window, bool open, const SetupMetrics& m, double form_extra) {
  // Example: a 1000×600 window with default metrics gives content 75.625 + 318 + 110.375 = 504, so
  // a 660×504 card at (170, 48).
  const double content =
      open ? m.header_height() + m.form_height() + form_extra + m.footer_height() : 440.0;
  const double width = std::min(window.width() - 48, 660.0);
  const double height = std::min(content, window.height() - 48);
  const zelk_ui::Point centre = window.center();
  const double x0 = centre.x - width / 2;
  const double y0 = centre.y - height / 2;
  return {x0, y0, x0 + width, y0 + height};
}

SetupLayout layout_setup_form(const SetupLayoutInput& in) {
  SetupLayout out;
  const SetupMetrics& m = in.metrics;
  // The card's width, and so the room beside the sign-in button, follows the window alone.
  const double column = setup_card_rect(in.window, in.open, m).width() - 2 * kCardInset - m[7];
  // With default metrics in a wide window the column is 660 − 52 − 120 = 488, and beside the
  // button 488 − 240 − 12 = 236. The below width stays at least 1 for measuring; a beside width of
  // 0 makes the measuring code skip that place.
  out.oauth_note_below_width = std::max(column, 1.0);
  out.oauth_note_beside_width = std::max(column - m[11] - kColumnGap, 0.0);
  // The sign-in button stands 4 px taller than a row; the note beside it must not be taller.
  const double button_height = m.row_height() + 4;
  const bool oauth = in.open && in.auth == AccountAuth::OAuth;
  // Example: a note wrapping to 39 px beside the button exceeds 34 + 4 = 38, so it goes under even
  // though 236 px of room is there.
  out.oauth_note_below = oauth && (out.oauth_note_beside_width < kNoteBesideMin ||
                                   in.oauth_note_beside_height > button_height);
  // The room covers the button's extra 4 px, the line gap and the wrapped note, so the note rect
  // below ends exactly at row4 + h + note_room.
  const double note_room =
      out.oauth_note_below ? 4 + m[1] + std::max(in.oauth_note_below_height, 0.0) : 0;
  out.card = setup_card_rect(in.window, in.open, m, note_room);
  out.scroll = in.scroll;
  if (in.open) {
    const Rect& card = out.card;
    out.viewport = {card.x0, card.y0 + m.header_height(), card.x1, card.y1 - m.footer_height()};
    out.viewport.y1 = std::max(out.viewport.y1, out.viewport.y0);
    // Example: in a 500 px tall window the card is 452 high, the viewport 452 − 186 = 266, so
    // max_scroll is 318 − 266 = 52.
    out.max_scroll = std::max(m.form_height() + note_room - out.viewport.height(), 0.0);
    out.scroll = std::clamp(in.scroll, 0.0, out.max_scroll);

    const double inner_left = card.x0 + kCardInset;
    const double inner_right = card.x1 - kCardInset;
    const double field_left = inner_left + m[7];
    const double h = m.row_height();
    const double p = m.row_pitch();
    const double top = out.viewport.y0 - out.scroll;
    const auto place_field = [&](std::size_t field, const Rect& r) {
      out.fields[field] = r;
      push_visible(out.rows, r, out.viewport, SetupRowKind::Field, field);
    };

    for (std::size_t row = 0; row < 3; ++row) {
      const double y = top + p * static_cast<double>(row);
      place_field(row, {field_left, y, inner_right, y + h});
    }
    // Row 3 is the sign-in choice: two m[10] wide segments 8 px apart, which paint_choices joins
    // into one toggle group.
    const double auth_top = top + 3 * p;
    push_visible(out.rows, {field_left, auth_top, field_left + m[10], auth_top + h}, out.viewport,
                 SetupRowKind::PasswordAuth, 0);
    const double oauth_left = field_left + m[10] + 8;
    push_visible(out.rows, {oauth_left, auth_top, oauth_left + m[10], auth_top + h}, out.viewport,
                 SetupRowKind::OAuthAuth, 0);
    const double row4 = top + 4 * p;
    // Row 4 holds the sign-in button under OAuth, else the password field; under OAuth the
    // password field gets no rectangle.
    if (in.auth == AccountAuth::OAuth) {
      const Rect sign_in{field_left, row4, field_left + m[11], row4 + button_height};
      push_visible(out.rows, sign_in, out.viewport, SetupRowKind::OAuthSignIn, 0);
      out.oauth_note = out.oauth_note_below
                           ? Rect{field_left, sign_in.y1 + m[1], inner_right, row4 + h + note_room}
                           : Rect{sign_in.x1 + kColumnGap, sign_in.y0, inner_right, sign_in.y1};
    } else {
      place_field(field_index(SetupField::Password), {field_left, row4, inner_right, row4 + h});
    }

    // Example with defaults: host width 488 − 12 − 60 − 12 − 58 = 346, leaving exactly m[18] = 58
    // for the TLS switch.
    const double port_width = 60 * m[0];
    const double host_width =
        (inner_right - field_left) - kColumnGap - port_width - kColumnGap - m[18];
    const auto server_row = [&](double y, SetupField host, SetupField port, SetupRowKind tls) {
      const Rect host_rect{field_left, y, field_left + host_width, y + h};
      const Rect port_rect{host_rect.x1 + kColumnGap, y, host_rect.x1 + kColumnGap + port_width,
                           y + h};
      place_field(field_index(host), host_rect);
      place_field(field_index(port), port_rect);
      push_visible(out.rows, {port_rect.x1 + kColumnGap, y, inner_right, y + h}, out.viewport, tls,
                   0);
    };
    const double imap_top = row4 + h + note_room + m.section_gap();
    server_row(imap_top, SetupField::ImapHost, SetupField::ImapPort, SetupRowKind::ImapTls);
    server_row(imap_top + p, SetupField::SmtpHost, SetupField::SmtpPort, SetupRowKind::SmtpTls);

    // Footer buttons sit at the card bottom outside the viewport, so they skip the visibility
    // test; click walks rows in reverse, so these win any overlap.
    const double button_top = card.y1 - 16 - m[14];
    const double button_bottom = button_top + m[14];
    out.rows.push_back(
        {{inner_left, button_top, inner_left + m[15], button_bottom}, SetupRowKind::Save, 0});
    out.rows.push_back(
        {{inner_right - m[16], button_top, inner_right, button_bottom}, SetupRowKind::Cancel, 0});
    if (in.editing) {
      const double left = inner_left + m[15] + kColumnGap;
      out.rows.push_back(
          {{left, button_top, left + m[17], button_bottom}, SetupRowKind::Remove, 0});
    }
  }
  return out;
}

}  // namespace mail::app
