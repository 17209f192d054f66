/*
 * Draws the compose window. draw_composer runs lay_out every frame, which refreshes metrics, the
 * editor layout, the elided title and the attachment chips, so painting reads the same
 * ComposeLayout that hit tests use. It then paints in layers: scrim, frame, header, fields,
 * toolbar and body card, then the plain body input, chips and prompt, prompt input, and action
 * buttons. The header inputs are drawn separately through draw_fields. Hover highlights are worked
 * out from pointer_ at paint time.
 */
#include <algorithm>

#include "compose/compose_window.hpp"
#include "ui/painters/button.hpp"
#include "ui/painters/shapes.hpp"

namespace mail::compose {
namespace {

using zelk_ui::Affine;
using zelk_ui::Color;
using zelk_ui::Colors;
using zelk_ui::Rect;
using zelk_ui::Scene;
using zelk_ui::TextRenderer;
using zelk_ui::Theme;

void draw_centered(Scene& scene, const Affine& t, TextRenderer& text, std::string_view label,
                   const Rect& r, float size, int weight, const Color& color) {
  // The text box is centred on the rectangle: the origin is the centre minus half the measured
  // width and height.
  const auto m = text.measure_weighted(label, size, weight);
  const auto c = r.center();
  text.draw_text_weighted(scene, t, label, {c.x - m.width / 2, c.y - m.height / 2}, size, weight,
                          color);
}

// A span-styled glyph (italic I, underlined U) centred in a square.
void draw_styled_glyph(Scene& scene, const Affine& t, TextRenderer& text, zelk_ui::TextSpan span,
                       const Rect& r, const Color& color) {
  auto layout = text.layout({std::move(span)}, 13, 0, std::nullopt);
  const auto size = layout->size();
  const auto c = r.center();
  text.draw_layout(scene, t, *layout, {c.x - size.width / 2, c.y - size.height / 2}, color);
}

struct ToolbarGlyph {
  ComposeHit hit;
  std::string_view glyph;
};
// These cover the same Bold to Link hits that layout() adds in rich mode, so each entry has a
// rectangle there.
constexpr ToolbarGlyph kToolbar[] = {
    {ComposeHit::Bold, "B"},          {ComposeHit::Italic, "I"},    {ComposeHit::Underline, "U"},
    {ComposeHit::Heading1, "H1"},     {ComposeHit::Heading2, "H2"}, {ComposeHit::BulletList, "•"},
    {ComposeHit::NumberedList, "1."}, {ComposeHit::Quote, "“"},     {ComposeHit::Link, "🔗"},
};

// The same active-state rules the accessibility tree uses for its checked states. Non-toolbar hits
// are never active.
bool toolbar_active(ComposeHit hit, const wysiwyg::WysiwygEditor& editor) {
  using wysiwyg::BlockKind;
  const auto styles = editor.active_styles();
  const auto kind = editor.current_block_kind();
  switch (hit) {
    case ComposeHit::Bold:
      return styles.bold;
    case ComposeHit::Italic:
      return styles.italic;
    case ComposeHit::Underline:
      return styles.underline;
    case ComposeHit::Heading1:
      return kind == BlockKind::heading(1);
    case ComposeHit::Heading2:
      return kind == BlockKind::heading(2);
    case ComposeHit::BulletList:
      return kind == BlockKind::bullet();
    case ComposeHit::NumberedList:
      return kind == BlockKind::numbered();
    case ComposeHit::Quote:
      return kind == BlockKind::quote();
    default:
      return false;
  }
}

// Searches a given layout for a hit's rectangle. If the hit is missing, the result is an empty
// rectangle, and whatever is drawn there has no area.
Rect rect_in(const ComposeLayout& layout, ComposeHit hit) {
  for (const auto& h : layout.hits)
    if (h.hit == hit) return h.rect;
  return {};
}

}  // namespace

void ComposeWindow::lay_out(TextRenderer& text, const Theme& theme) {
  update_metrics(text, theme);
  if (!plain_text_mode_) editor_.layout(text, theme);
  const Rect& f = frame_;
  const ComposeMetrics& m = metrics_;
  const double left = f.x0 + 14;
  // An empty title falls back to the new-message title. The title is elided to the frame width
  // less 100.
  layout_.title =
      text.elide_to_width_weighted(title_.empty() ? kNewMessageTitle : std::string_view(title_), 14,
                                   static_cast<float>(f.width() - 100), 2);
  layout_.title_origin = {left, f.y0 + (m.header_height - text.line_height(14, 2)) / 2};
  layout_.chips.clear();
  // Chips are cleared first, so an empty attachment list leaves none from earlier frames.
  if (attachments_.empty()) return;
  const Rect& row = layout_.chips_rect;
  const double chip_height = 24 * m.scale;
  const double chip_top = row.y0 + (row.height() - chip_height) / 2;
  double x = left;
  for (const auto& a : attachments_) {
    const double clip_w = text.measure("📎", 12).width;
    std::string name = text.elide_to_width(a.filename, 11.5f, 220);
    const double name_w = text.measure(name, 11.5f).width;
    // Each chip is 7 of padding, the clip glyph, a 4 gap, the name elided to 220, and 7 of
    // padding. For example, a clip width of 14 and a name width of 100 make a 132-wide chip, and
    // the next chip starts 8 further right. Once one chip does not fit, no later attachment gets a
    // chip.
    const Rect chip{x, chip_top, x + 7 + clip_w + 4 + name_w + 7, chip_top + chip_height};
    if (chip.x1 > row.x1) break;  // chips never spill out of the window
    const double label_h = text.line_height(11.5f);
    layout_.chips.push_back({chip,
                             std::move(name),
                             {x + 7, chip_top + (chip_height - text.line_height(12)) / 2},
                             {x + 7 + clip_w + 4, chip_top + (chip_height - label_h) / 2}});
    x = chip.x1 + 8;
  }
}

void ComposeWindow::draw_composer(Scene& scene, const Affine& t, TextRenderer& text,
                                  const Theme& theme, zelk_ui::DrawContext& cx) {
  if (!open_) return;
  lay_out(text, theme);
  // Only the floating window dims the content behind it. A docked window leaves the viewport
  // unshaded.
  if (!docked_) scene.fill_rect(t, viewport_, theme.scrim);
  paint_frame(scene, t, text, theme, layout_);
  // The window's own text inputs, each between the parts it lies over and under.
  const auto draw_input = [&](zelk_ui::TextInput& input) {
    // Each inner input gets a fresh context that carries only the pointer. The caller's context is
    // not used here.
    zelk_ui::DrawContext inner;
    inner.pointer = pointer_;
    input.draw(scene, t, text, theme, inner);
  };
  if (plain_text_mode_) draw_input(plain_body_);
  paint_chips_and_prompt(scene, t, text, theme, layout_);
  if (link_prompt_) draw_input(*link_prompt_);
  paint_buttons(scene, t, text, theme, layout_);
  (void)cx;
}

void ComposeWindow::paint_frame(Scene& scene, const Affine& t, TextRenderer& text,
                                const Theme& theme, const ComposeLayout& layout) const {
  const Rect& f = frame_;
  const ComposeMetrics& m = metrics_;
  const double left = f.x0 + 14;
  const auto hovered = [&](const Rect& r) { return r.contains(pointer_); };
  const Color edge = zelk_ui::chrome::shell::edge(theme, theme.panel_background);

  // A shadow, a fill and two borders, the outer border half a unit outside the frame.
  zelk_ui::paint_shadow(scene, t, f, 14, theme.sheet_shadow);
  zelk_ui::fill_round(scene, t, f, 14, theme.panel_background);
  zelk_ui::stroke_round(scene, t, f, 14, 1, zelk_ui::chrome::shell::panel_border(theme));
  zelk_ui::stroke_round(scene, t, f.inset(-0.5), 14.5, 1, theme.border.multiply_alpha(0.5f));

  // Header band with rounded top corners only.
  const double header_bottom = f.y0 + m.header_height;
  // A rounded band 24 units tall gives rounded top corners. The square fill starting at y0 + 12
  // then covers its rounded bottom corners down to the header's end, where a 1-unit edge line
  // closes it.
  zelk_ui::fill_round(scene, t, {f.x0, f.y0, f.x1, f.y0 + 24}, 14, theme.header_background);
  scene.fill_rect(t, {f.x0, f.y0 + 12, f.x1, header_bottom}, theme.header_background);
  scene.fill_rect(t, {f.x0, header_bottom - 1, f.x1, header_bottom}, edge);
  text.draw_text_weighted(scene, t, layout.title, layout.title_origin, 14, 2, theme.text_primary);

  for (const auto& [hit, glyph] :
       {std::pair{ComposeHit::DockToggle, std::string_view(docked_ ? "❐" : "↗")},
        std::pair{ComposeHit::Close, std::string_view("✕")}}) {
    const Rect r = rect_in(layout, hit);
    if (hovered(r)) zelk_ui::fill_pill(scene, t, r, 7, theme.hover_fill);
    draw_centered(scene, t, text, glyph, r, 13, 0, theme.text_secondary);
  }

  // Field labels and underlines.
  struct Row {
    ComposeHit hit;
    ComposeField field;
    std::string_view key;
  };
  const Row rows[] = {
      {ComposeHit::ToField, ComposeField::To, "mail-compose-label-to"},
      {ComposeHit::CcField, ComposeField::Cc, "mail-compose-label-cc"},
      {ComposeHit::BccField, ComposeField::Bcc, "mail-compose-label-bcc"},
      {ComposeHit::SubjectField, ComposeField::Subject, "mail-compose-label-subject"}};
  for (const auto& row : rows) {
    // Hidden Cc and Bcc rows have no rectangles, so they are skipped. A focused field's underline
    // uses the accent colour instead of the edge colour.
    if ((row.field == ComposeField::Cc || row.field == ComposeField::Bcc) && !show_cc_bcc_)
      continue;
    const Rect r = rect_in(layout, row.hit);
    text.draw_text_weighted(scene, t, catalog_.t(row.key),
                            {left, r.y0 + (r.height() - m.label_line_height) / 2}, 12, 0,
                            theme.text_secondary);
    scene.fill_rect(t, {r.x0, r.y1 - 1, r.x1, r.y1}, focus_ == row.field ? theme.accent : edge);
  }

  for (const auto& [hit, key] :
       {std::pair{ComposeHit::CcBccToggle, std::string_view("mail-compose-cc-bcc")},
        std::pair{ComposeHit::Attach, std::string_view("mail-compose-attach")}}) {
    const Rect r = rect_in(layout, hit);
    const Color fill = hovered(r) ? Colors::lift(theme.control_fill, 1) : theme.control_fill;
    zelk_ui::fill_pill(scene, t, r.inset(2), 7, fill);
    draw_centered(scene, t, text, catalog_.t(key), r, 11.5f, 0, theme.text_primary);
  }

  if (!plain_text_mode_) {
    for (const auto& [hit, glyph] : kToolbar) {
      const Rect r = rect_in(layout, hit);
      if (toolbar_active(hit, editor_)) {
        zelk_ui::fill_pill(scene, t, r, 7, theme.accent.multiply_alpha(0.25f));
      } else if (hovered(r)) {
        zelk_ui::fill_pill(scene, t, r, 7, Colors::lift(theme.hover_fill, 1));
      }
      zelk_ui::TextSpan span = zelk_ui::TextSpan::plain(std::string(glyph));
      span.bold = hit == ComposeHit::Bold;
      span.italic = hit == ComposeHit::Italic;
      span.underline = hit == ComposeHit::Underline;
      draw_styled_glyph(scene, t, text, std::move(span), r, theme.text_primary);
    }
  }
  const Rect format = rect_in(layout, ComposeHit::FormatSwitch);
  zelk_ui::paint_card(scene, t, format, 7, theme.control_fill);
  // The switch label names the current mode.
  draw_centered(scene, t, text, plain_text_mode_ ? "○ Text" : "● HTML", format, 11.5f, 0,
                theme.text_primary);

  const Rect body = rect_in(layout, ComposeHit::Body);
  const Color body_outline = theme.border;
  zelk_ui::paint_card(scene, t, body, 8, theme.list_background, &body_outline);
  // The focus ring sits on the body card's outline only while the body has focus.
  if (focus_ == ComposeField::Body)
    zelk_ui::stroke_round(scene, t, body, 8, 1.5, theme.border_focus);
  // The plain body is a text input the window draws over this card.
  if (!plain_text_mode_) editor_.paint(scene, t, text, theme);
}

void ComposeWindow::paint_chips_and_prompt(Scene& scene, const Affine& t, TextRenderer& text,
                                           const Theme& theme, const ComposeLayout& layout) const {
  for (const ComposeChip& chip : layout.chips) {
    zelk_ui::paint_card(scene, t, chip.rect, 7, theme.control_fill);
    text.draw_text(scene, t, "📎", chip.clip_origin, 12, theme.text_secondary);
    text.draw_text(scene, t, chip.name, chip.name_origin, 11.5f, theme.text_primary);
  }
  if (!link_prompt_) return;
  // The link's text input is drawn over this.
  zelk_ui::fill_pill(scene, t, layout.prompt_rect, 9, theme.control_fill);
  zelk_ui::stroke_round(scene, t, layout.prompt_rect, 9, 1,
                        zelk_ui::chrome::shell::panel_border(theme));
  const Rect input = rect_in(layout, ComposeHit::PromptInput);
  // The "link" label goes in the gap that layout() leaves before the prompt input, 12 units inside
  // the prompt.
  text.draw_text(scene, t, catalog_.t("mail-compose-prompt-link"),
                 {frame_.x0 + 14 + 12, input.y0 + (input.height() - text.line_height(11.5f)) / 2},
                 11.5f, theme.text_secondary);
}

void ComposeWindow::paint_buttons(Scene& scene, const Affine& t, TextRenderer& text,
                                  const Theme& theme, const ComposeLayout& layout) const {
  const Rect& f = frame_;
  const auto hovered = [&](const Rect& r) { return r.contains(pointer_); };
  const Color edge = zelk_ui::chrome::shell::edge(theme, theme.panel_background);
  if (link_prompt_) {
    const Rect add = rect_in(layout, ComposeHit::PromptAdd),
               cancel = rect_in(layout, ComposeHit::PromptCancel);
    zelk_ui::Button::paint(scene, t, text, theme, add, catalog_.t("mail-compose-prompt-add"),
                           zelk_ui::ButtonFace::primary(), 9, 12.5f, hovered(add));
    zelk_ui::Button::paint(scene, t, text, theme, cancel, catalog_.t("mail-compose-prompt-cancel"),
                           zelk_ui::ButtonFace::outlined(), 9, 12, hovered(cancel));
  }

  const Rect send = rect_in(layout, ComposeHit::Send),
             save = rect_in(layout, ComposeHit::SaveDraft),
             discard = rect_in(layout, ComposeHit::Discard);
  // A 1-unit separator line runs across the frame 4 units above the action buttons.
  scene.fill_rect(t, {f.x0, send.y0 - 4.5, f.x1, send.y0 - 3.5}, edge);
  // While sending, Send shows the sending label on a tonal face and never shows hover.
  if (sending_) {
    zelk_ui::Button::paint(scene, t, text, theme, send, catalog_.t("mail-compose-sending"),
                           zelk_ui::ButtonFace::tonal(1), 9, 13, false);
  } else {
    zelk_ui::Button::paint(scene, t, text, theme, send, catalog_.t("mail-compose-send"),
                           zelk_ui::ButtonFace::primary(), 9, 13, hovered(send));
  }
  zelk_ui::Button::paint(scene, t, text, theme, save, catalog_.t("mail-compose-save-draft"),
                         zelk_ui::ButtonFace::outlined(), 9, 13, hovered(save));
  zelk_ui::Button::paint(scene, t, text, theme, discard, catalog_.t("mail-compose-discard"),
                         zelk_ui::ButtonFace::outlined(), 9, 13, hovered(discard));
}

// Draws the header inputs with the caller's context. Cc and Bcc are drawn only while shown,
// matching the layout, which gives them rows only then.
void ComposeWindow::draw_fields(Scene& scene, const Affine& t, TextRenderer& text,
                                const Theme& theme, zelk_ui::DrawContext& cx) {
  if (!open_) return;
  to_.draw(scene, t, text, theme, cx);
  if (show_cc_bcc_) {
    cc_.draw(scene, t, text, theme, cx);
    bcc_.draw(scene, t, text, theme, cx);
  }
  subject_.draw(scene, t, text, theme, cx);
}

}  // namespace mail::compose
