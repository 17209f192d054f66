// The sheet over the dimmed window: card, header, labels, fields, choices, switches, the status
// footer and the buttons, all placed by the rows of the last layout.
#include <algorithm>
#include <array>

#include "app/setup/setup_sheet.hpp"
#include "ui/icons.hpp"
#include "ui/painters/button.hpp"
#include "ui/painters/shapes.hpp"
#include "ui/painters/switch.hpp"
#include "ui/painters/toggle_group.hpp"
#include "validate/field_checks.hpp"

namespace mail::app {
namespace {

using zelk_ui::Color;
using zelk_ui::Point;
using zelk_ui::Rect;

constexpr double kCardRadius = 16;
constexpr double kButtonRadius = 9;
constexpr float kButtonLabelSize = 13;
// Used both to measure the note and to draw it, so the measured height matches what is painted.
constexpr float kNoteSize = 10.5f;

// The form-check names that mark a field's label.
std::optional<std::string_view> issue_name(std::size_t field) {
  // Fields not listed, such as the ports and the password, have no check name; the port checks are
  // mapped onto their host labels in lay_out_texts.
  switch (static_cast<SetupField>(field)) {
    case SetupField::Email:
      return "email";
    case SetupField::Username:
      return "username";
    case SetupField::ImapHost:
      return "imap_host";
    case SetupField::SmtpHost:
      return "smtp_host";
    default:
      return std::nullopt;
  }
}

// Gives the first row of that kind, or nothing when the layout dropped it as scrolled out, in
// which case the item is not painted.
std::optional<Rect> first_row(const std::vector<SetupRow>& rows, SetupRowKind kind) {
  for (const SetupRow& row : rows) {
    if (row.kind == kind) return row.rect;
  }
  return std::nullopt;
}

}  // namespace

std::string SetupSheet::oauth_note() const {
  // The available note needs both a discovered provider and a client id for it.
  const bool available = oauth_provider_ && oauth::provider_client_id(*oauth_provider_);
  return catalog_.t(available ? "mail-setup-oauth-note-available"
                              : "mail-setup-oauth-note-unavailable");
}

void SetupSheet::measure(zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme) {
  SetupMeasureKey key{catalog_.revision(), theme.word, theme.text_scale, oauth_button_label()};
  // Metrics are measured again only when the catalogue revision, theme word, text scale or sign-in
  // label changes. The key is stored even when the result is unchanged, so that result is not
  // measured again next frame; relayout follows only a real change.
  if (measure_key_ != key) {
    SetupMetrics measured = measure_setup_metrics(text, theme, catalog_, key.oauth_label);
    measure_key_ = std::move(key);
    if (measured != metrics_) {
      metrics_ = measured;
      layout_rows();
      needs_relayout_ = true;
    }
  }
  // The note's wrapped height decides whether it fits beside its button, and under the button
  // how far it pushes the server rows down.
  if (open_ && auth_ == AccountAuth::OAuth) {
    const std::string note = oauth_note();
    // Two passes settle the note: the last layout gives the widths, and these heights feed the
    // next layout. A beside width of 0 gives height 0 there, and at that width the layout already
    // puts the note under the button.
    const double beside =
        layout_.oauth_note_beside_width > 0
            ? text.measure(note, kNoteSize, layout_.oauth_note_beside_width).height
            : 0;
    const double below = text.measure(note, kNoteSize, layout_.oauth_note_below_width).height;
    // Relayout only when either height changed, so steady frames reuse the rows.
    if (beside != oauth_note_beside_height_ || below != oauth_note_below_height_) {
      oauth_note_beside_height_ = beside;
      oauth_note_below_height_ = below;
      layout_rows();
      needs_relayout_ = true;
    }
  }
}

SetupTexts SetupSheet::lay_out_texts(zelk_ui::TextRenderer& text) const {
  const SetupMetrics& m = metrics_;
  SetupTexts out;
  out.card = card_rect();
  const Rect& card = out.card;
  // 26 matches the layout's card inset, so labels start at the left edge of the label column.
  out.left = card.x0 + 26;
  const double left = out.left;
  std::string title = catalog_.t("mail-setup-heading-add");
  std::string subtitle = catalog_.t("mail-setup-subtitle-add");
  if (const std::optional<StoredConfig> account = edited_account()) {
    title = catalog_.t("mail-setup-heading-edit");
    // An edited account's subtitle is its address, or its label when the address is empty.
    subtitle = account->email.empty() ? account_label(*account) : account->email;
  }
  const auto text_width = static_cast<float>(std::max(card.x1 - 26 - left, 0.0));
  out.title = text.elide_to_width_weighted(title, 17, text_width, 3);
  out.subtitle = text.elide_to_width_weighted(subtitle, 11.5, text_width, 0);

  // Each issue from the form check marks the label of every field whose check name matches;
  // several issues on one field just mark it once.
  for (const validate::FieldIssue& issue : validate::validate_account_fields(config())) {
    for (std::size_t i = 0; i < kSetupFieldCount; ++i) {
      if (issue_name(i) == issue.field) out.troubled[i] = true;
    }
    // A port has no label of its own: its server row's label says which port is refused.
    if (issue.field == "imap_port") out.troubled[field_index(SetupField::ImapHost)] = true;
    if (issue.field == "smtp_port") out.troubled[field_index(SetupField::SmtpHost)] = true;
  }
  // The note is set only while the sign-in button row is visible, so a scrolled-out button takes
  // its note with it.
  if (first_row(layout_.rows, SetupRowKind::OAuthSignIn)) {
    if (const auto& r = layout_.oauth_note) {
      out.note = oauth_note();
      // Measured at the rect's width so paint_choices can centre the wrapped text vertically in
      // it.
      out.note_height = text.measure(*out.note, kNoteSize, std::max(r->width(), 1.0)).height;
    }
  }

  // The status text starts after a square icon m[13] wide and 8 px of gap, the same place
  // paint_footer draws it.
  const double line_left = left + m[13] + 8;
  const double line_width = std::max(card.x1 - 26 - line_left, 0.0);
  // A present status is a problem; without one the verified hint is shown in the tertiary colour.
  out.status_is_problem = status_.has_value();
  out.status = text.elide_to_width(status_ ? *status_ : catalog_.t("mail-setup-hint-verified"),
                                   11.5, static_cast<float>(line_width));
  return out;
}

void SetupSheet::paint(zelk_ui::Scene& scene, const zelk_ui::Affine& t, zelk_ui::TextRenderer& text,
                       const zelk_ui::Theme& theme, zelk_ui::DrawContext& cx, Point pointer) {
  if (!open_) return;
  // Measuring comes first because it may relayout; the texts below then read the fresh rows.
  measure(text, theme);
  const SetupTexts texts = lay_out_texts(text);
  const SetupMetrics& m = metrics_;
  paint_header(scene, t, text, theme, texts);
  {
    const Rect& card = texts.card;
    // The same area as the layout's viewport. Rows already lie whole inside it, but the port
    // caption drawn above its field could reach into the header, and the clip stops it.
    const Rect area{card.x0, card.y0 + m.header_height(), card.x1, card.y1 - m.footer_height()};
    zelk_ui::SceneLayer clip(scene, t, area);
    // Each field's text input is drawn right after its label.
    for (const SetupRow& row : layout_.rows) {
      // Skips non-field rows and payloads without a text input.
      if (row.kind != SetupRowKind::Field || row.payload >= fields_.size()) continue;
      paint_field_label(scene, t, text, theme, texts, row);
      fields_[row.payload].draw(scene, t, text, theme, cx);
    }
    paint_choices(scene, t, text, theme, texts, pointer);
  }
  paint_footer(scene, t, text, theme, texts, pointer);
}

void SetupSheet::paint_header(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                              zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                              const SetupTexts& texts) const {
  const SetupMetrics& m = metrics_;
  // The scrim covers the whole window first, then the shadow, card fill and border, so the card
  // stands on the dimmed window.
  scene.fill_rect(t, window_, theme.scrim);
  const Rect& card = texts.card;
  scene.fill_shadow(t, card, kCardRadius, theme.sheet_shadow);
  zelk_ui::fill_pill(scene, t, card, kCardRadius, theme.panel_background);
  scene.stroke_round_rect(t, card, kCardRadius, 1.0, zelk_ui::chrome::shell::panel_border(theme),
                          4.0);
  text.draw_text_weighted(scene, t, texts.title, {texts.left, card.y0 + 20}, 17, 3,
                          theme.text_primary);
  // The title is at 20 px and the subtitle one title line plus a line gap lower: the same terms
  // header_height adds up.
  text.draw_text_weighted(scene, t, texts.subtitle, {texts.left, card.y0 + 20 + m[4] + m[1]}, 11.5,
                          0, theme.text_tertiary);
}

void SetupSheet::paint_field_label(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                                   zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                                   const SetupTexts& texts, const SetupRow& row) const {
  const SetupMetrics& m = metrics_;
  if (const auto& key = setup_label_keys()[row.payload]) {
    // The label is centred on its field row using the label line height m[6].
    const double top = row.rect.center().y - m[6] / 2;
    text.draw_text(scene, t, catalog_.t(*key), {texts.left, top}, 12.5,
                   texts.troubled[row.payload] ? theme.danger : theme.text_tertiary);
  } else if (row.payload == field_index(SetupField::ImapPort)) {
    // Only ImapPort gets a caption, drawn above the port field; one caption serves both server
    // rows.
    text.draw_text(scene, t, catalog_.t("mail-setup-label-port"),
                   {row.rect.x0, row.rect.y0 - m[8] - theme.line_gap}, 11, theme.text_tertiary);
  }
}

void SetupSheet::paint_choices(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                               zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                               const SetupTexts& texts, Point pointer) const {
  const SetupMetrics& m = metrics_;
  const auto password_row = first_row(layout_.rows, SetupRowKind::PasswordAuth);
  const auto oauth_row = first_row(layout_.rows, SetupRowKind::OAuthAuth);
  // The choice is painted only when both segments are visible; with one scrolled out, neither is
  // drawn.
  if (password_row && oauth_row) {
    const Rect group = password_row->union_with(*oauth_row);
    text.draw_text(scene, t, catalog_.t("mail-setup-label-sign-in"),
                   {texts.left, group.center().y - m[6] / 2}, 12.5, theme.text_tertiary);
    const std::vector<std::string> labels = {catalog_.t("mail-setup-auth-password"),
                                             catalog_.t("mail-setup-auth-oauth")};
    std::optional<std::size_t> hovered;
    if (password_row->contains(pointer)) hovered = 0;
    if (oauth_row->contains(pointer)) hovered = 1;
    // Segment 1 is selected for OAuth and 0 for password; 8 is the gap the layout left between the
    // segments.
    zelk_ui::ToggleGroup::paint(scene, t, text, theme, group, labels,
                                auth_ == AccountAuth::OAuth ? 1 : 0, hovered, 8);
  }

  if (const auto sign_in = first_row(layout_.rows, SetupRowKind::OAuthSignIn)) {
    zelk_ui::Button::paint(scene, t, text, theme, *sign_in, oauth_button_label(),
                           zelk_ui::ButtonFace::tonal(1), kButtonRadius, kButtonLabelSize,
                           sign_in->contains(pointer));
    if (const auto& r = layout_.oauth_note; r && texts.note) {
      const double width = std::max(r->width(), 1.0);
      // Centred vertically in the note rect using the height measured in lay_out_texts, and
      // wrapped at the rect width.
      text.draw_text(scene, t, *texts.note, {r->x0, r->center().y - texts.note_height / 2},
                     kNoteSize, theme.text_tertiary, width);
    }
  }

  for (const SetupRow& row : layout_.rows) {
    if (row.kind != SetupRowKind::ImapTls && row.kind != SetupRowKind::SmtpTls) continue;
    // A 40 by 22 track scaled by m[0], at the row's left edge and centred on it; its width matches
    // the 40 * s in the TLS column metric.
    const double w = 40 * m[0];
    const double h = 22 * m[0];
    const double top = row.rect.center().y - h / 2;
    const Rect track{row.rect.x0, top, row.rect.x0 + w, top + h};
    const bool on = row.kind == SetupRowKind::ImapTls ? imap_tls_ : smtp_tls_;
    zelk_ui::Switch::paint(scene, t, theme, track, on, row.rect.contains(pointer));
    text.draw_text(scene, t, catalog_.t("mail-setup-tls"),
                   {track.x1 + theme.control_padding, row.rect.center().y - m[19] / 2}, 12,
                   theme.text_primary);
  }
}

void SetupSheet::paint_footer(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                              zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                              const SetupTexts& texts, Point pointer) const {
  const SetupMetrics& m = metrics_;
  const Rect& card = texts.card;
  const double left = texts.left;
  // The status line sits above the buttons: bottom margin 16, button height m[14], section spacing
  // m[3] and one footer line. With defaults that is 92.375 px above the card bottom.
  const double line_top = card.y1 - 16 - m[14] - m[3] - m[13];
  const Rect icon{left, line_top, left + m[13], line_top + m[13]};
  const double line_left = icon.x1 + 8;
  if (texts.status_is_problem) {
    scene.draw_icon(t, zelk_ui::icon::Warning, icon, theme.danger);
    text.draw_text(scene, t, texts.status, {line_left, line_top}, 11.5, theme.danger);
  } else {
    scene.draw_icon(t, zelk_ui::icon::Check, icon, theme.control_fill);
    text.draw_text(scene, t, texts.status, {line_left, line_top}, 11.5, theme.text_tertiary);
  }

  for (const SetupRow& row : layout_.rows) {
    std::string label;
    zelk_ui::ButtonFace face;
    switch (row.kind) {
      case SetupRowKind::Save:
        // Verification wins over provider discovery; Save's measured width fits all three labels.
        label = catalog_.t(verification_ ? "mail-setup-verifying"
                           : discovery_  ? "mail-setup-finding-provider"
                                         : "mail-setup-save");
        face = {1, 0};
        break;
      case SetupRowKind::Cancel:
        label = catalog_.t("mail-setup-cancel");
        face = {0, 0};
        break;
      case SetupRowKind::Remove:
        label = catalog_.t("mail-setup-remove");
        face = {2, 0};
        break;
      // Rows other than the three footer buttons are skipped.
      default:
        continue;
    }
    zelk_ui::Button::paint(scene, t, text, theme, row.rect, label, face, kButtonRadius,
                           kButtonLabelSize, row.rect.contains(pointer));
  }
}

}  // namespace mail::app
