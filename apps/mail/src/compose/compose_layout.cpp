/*
 * Computes the compose window's geometry. set_viewport places the frame once, docked at the
 * top-right or centred, and then clamp_geometry keeps it inside the viewport. layout() rebuilds
 * layout_.hits, the list of hit rectangles that hit_at and hit_rect search, and pushes rectangles
 * into the text inputs and the editor. Any change to the frame, mode or prompt must be followed by
 * layout() before hits are tested or drawn. update_metrics derives row and button sizes from text
 * measurement and calls set_viewport again when they change.
 */
#include <algorithm>
#include <cmath>

#include "compose/compose_window.hpp"

namespace mail::compose {
namespace {

using zelk_ui::Rect;

bool finite(const Rect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

}  // namespace

void ComposeWindow::set_viewport(const Rect& viewport) {
  // A viewport with any infinite or NaN coordinate is replaced by an empty rectangle, so no such
  // value reaches the frame arithmetic.
  viewport_ = finite(viewport) ? viewport : Rect{};
  const Rect& v = viewport_;
  // Initial placement happens only once. Later calls only clamp and lay out.
  if (!placed_) {
    const double s = metrics_.scale;
    const double vw = v.width(), vh = v.height();
    // The default size scales with the interface and is capped at the viewport less 32. For
    // example, with s = 1 and vw = 500, the width is min(560, 468) = 468, but never below
    // kMinComposeWidth. The NaN checks fall back to the unclamped default.
    double width = std::max(std::min(560 * s, vw - 32), kMinComposeWidth);
    double height = std::max(std::min(460 * s, vh - 32), kMinComposeHeight);
    if (std::isnan(width)) width = 560 * s;
    if (std::isnan(height)) height = 460 * s;
    // Docked placement is 16 units in from the right and top. The bottom is cut off 16 units above
    // the viewport bottom.
    if (docked_) {
      const double top = v.y0 + 16;
      frame_ = {v.x1 - 16 - width, top, v.x1 - 16, std::min(top + height, v.y1 - 16)};
    } else {
      // The top edge is pushed down to at least 8 units below the viewport top, while the bottom
      // keeps its centred position. For example, vh = 400 and height = 460 give a centred top of
      // v.y0 - 30. The top becomes v.y0 + 8 and the bottom v.y0 + 430, so the frame is 422 tall.
      const double centred_top = v.y0 + (vh - height) / 2;
      const double x0 = v.x0 + (vw - width) / 2;
      frame_ = {x0, std::max(centred_top, v.y0 + 8), x0 + width, centred_top + height};
    }
    placed_ = true;
  }
  clamp_geometry();
  layout();
}

// The size is capped by the viewport. It is floored at the minimum, or at the viewport size if
// that is smaller, so an empty viewport gives zero. The position is then clamped so the frame
// fits. For example, with a viewport from 0 to 800 and a 600-wide frame at x0 = 500, x0 becomes
// 200.
void ComposeWindow::clamp_geometry() {
  const Rect& v = viewport_;
  const double vw = v.width(), vh = v.height();
  const double width = std::max(std::min(frame_.width(), vw), std::min(vw, kMinComposeWidth));
  const double height = std::max(std::min(frame_.height(), vh), std::min(vh, kMinComposeHeight));
  double x0 = std::clamp(frame_.x0, v.x0, std::max(v.x1 - width, v.x0));
  // x0 also never exceeds v.x1 - 80, which applies on top of the fit clamp above.
  x0 = std::min(x0, v.x1 - 80);
  const double y0 = std::clamp(frame_.y0, v.y0, std::max(v.y1 - height, v.y0));
  frame_ = {x0, y0, x0 + width, y0 + height};
}

// Hits are appended in painting order, and hit_at searches from the end. A region added later
// therefore wins where regions overlap. For example, Close and DockToggle sit over Header, and the
// prompt's parts come after the body.
void ComposeWindow::layout() {
  const ComposeMetrics& m = metrics_;
  const double s = m.scale;
  const double x0 = frame_.x0, y0 = frame_.y0, x1 = frame_.x1, y1 = frame_.y1;
  const double left = x0 + 14, right = x1 - 14;
  const double step = m.field_row_height + 8;
  layout_.hits.clear();
  const auto add = [&](Rect r, ComposeHit hit) { layout_.hits.push_back({r, hit}); };

  add({x0, y0, x1, y0 + m.header_height}, ComposeHit::Header);
  // Header buttons are squares of header height less 10, never below 28, centred vertically in the
  // header.
  const double side = std::max(m.header_height - 10, 28.0);
  const double button_top = y0 + (m.header_height - side) / 2;
  const Rect close{x1 - 8 - side, button_top, x1 - 8, button_top + side};
  add(close, ComposeHit::Close);
  add({close.x0 - 4 - side, button_top, close.x0 - 4, button_top + side}, ComposeHit::DockToggle);

  // The input's text starts 54·s in from the row's left. The label that paint_frame draws sits in
  // that gap. The hit rectangle still covers the whole row.
  const double input_left = left + 54 * s;
  const auto row = [&](double top, double end, ComposeHit hit, zelk_ui::TextInput& input) {
    add({left, top, end, top + m.field_row_height}, hit);
    input.apply_layout_external(
        {input_left, top, std::max(input_left, end), top + m.field_row_height});
  };
  // Rows stack at field height plus an 8-unit gap. For example, with a row height of 32, the
  // Subject row begins 40 below To, or 120 below it when Cc and Bcc are shown.
  double top = y0 + m.header_height + 10;
  row(top, right - m.cc_bcc_width - 8, ComposeHit::ToField, to_);
  add({right - m.cc_bcc_width, top, right, top + m.field_row_height}, ComposeHit::CcBccToggle);
  if (show_cc_bcc_) {
    top += step;
    row(top, right, ComposeHit::CcField, cc_);
    top += step;
    row(top, right, ComposeHit::BccField, bcc_);
  }
  top += step;
  row(top, right - m.attach_width - 8, ComposeHit::SubjectField, subject_);
  add({right - m.attach_width, top, right, top + m.field_row_height}, ComposeHit::Attach);

  const double toolbar_top = top + m.field_row_height + 10;
  const double h = m.toolbar_row_height - 6;
  if (!plain_text_mode_) {
    double x = left;
    // Relies on the hits from Bold through Link being contiguous in the enum. An extra 8-unit gap
    // after Underline separates the inline styles from the block buttons. For example, with h =
    // 30, Heading1 starts 110 units in.
    for (int id = static_cast<int>(ComposeHit::Bold); id <= static_cast<int>(ComposeHit::Link);
         ++id) {
      add({x, toolbar_top, x + h, toolbar_top + h}, static_cast<ComposeHit>(id));
      x += h + 4;
      if (id == static_cast<int>(ComposeHit::Underline)) x += 8;
    }
  }
  // The format switch is laid out in both modes, so plain text mode can still switch back.
  add({right - m.format_switch_width, toolbar_top, right, toolbar_top + h},
      ComposeHit::FormatSwitch);

  const double buttons_top = y1 - 8 - m.button_row_height;
  const Rect send{left, buttons_top, left + m.send_width, y1 - 8};
  add(send, ComposeHit::Send);
  add({send.x1 + 8, buttons_top, send.x1 + 8 + m.save_draft_width, y1 - 8}, ComposeHit::SaveDraft);
  add({right - m.discard_width, buttons_top, right, y1 - 8}, ComposeHit::Discard);

  // Space is taken from the bottom up: the action buttons, then the prompt (zero height when
  // closed), then the attachment chips (zero height with none). The body gets whatever remains
  // above them, never with a negative height.
  const double prompt_bottom = buttons_top - 8;
  const double prompt_height = link_prompt_ ? 16 + m.field_row_height : 0;
  Rect& prompt_rect = layout_.prompt_rect;
  prompt_rect = {left, prompt_bottom - prompt_height, right, prompt_bottom};
  const double chips_height = attachments_.empty() ? 0 : 30 * s;
  layout_.chips_rect = {left, prompt_rect.y0 - chips_height, right, prompt_rect.y0};

  const double body_top = toolbar_top + m.toolbar_row_height;
  const Rect body{left, body_top, right, std::max(body_top, layout_.chips_rect.y0 - 14)};
  add(body, ComposeHit::Body);
  if (plain_text_mode_) {
    // The same text inset as the rich editor's, so switching formats keeps the text in place.
    plain_body_.apply_layout_external({body.x0 + 12, body.y0 + 10,
                                       std::max(body.x0 + 12, body.x1 - 12),
                                       std::max(body.y0 + 10, body.y1 - 10)});
  } else {
    editor_.set_rect(body);
  }

  // The prompt's cancel button, add button and input are laid out right to left. They are added
  // after the body, so hit_at prefers them.
  if (link_prompt_) {
    const double prompt_top = prompt_rect.y0 + 8;
    const double bottom = prompt_top + m.field_row_height;
    const Rect cancel{right - m.prompt_cancel_width, prompt_top, right, bottom};
    const Rect add_button{cancel.x0 - 8 - m.prompt_add_width, prompt_top, cancel.x0 - 8, bottom};
    const Rect input{left + 92 * s, prompt_top, std::max(left + 92 * s, add_button.x0 - 12),
                     bottom};
    add(cancel, ComposeHit::PromptCancel);
    add(add_button, ComposeHit::PromptAdd);
    add(input, ComposeHit::PromptInput);
    link_prompt_->apply_layout_external(input);
  }
}

std::optional<ComposeHit> ComposeWindow::hit_at(zelk_ui::Point p) const {
  for (auto it = layout_.hits.rbegin(); it != layout_.hits.rend(); ++it)
    if (it->rect.contains(p)) return it->hit;
  return std::nullopt;
}

// Returns the first match, or an empty rectangle when the hit was not laid out. This happens for
// toolbar hits in plain mode, Cc and Bcc while hidden, and prompt hits while the prompt is closed.
Rect ComposeWindow::hit_rect(ComposeHit hit) const {
  for (const auto& h : layout_.hits)
    if (h.hit == hit) return h.rect;
  return {};
}

// Each size is the larger of a fixed floor and the measured text plus padding on both sides. Send
// is sized for both its normal and sending labels, so the button width stays the same when the
// label changes. When nothing differs, the function returns before any relayout.
void ComposeWindow::update_metrics(zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme) {
  const double p1 = 2 * theme.padding_small, p2 = 2 * theme.padding_medium,
               p3 = 2 * theme.padding_large;
  const auto width = [&](std::string_view label, float size, int weight) {
    return text.measure_weighted(label, size, weight).width;
  };
  const auto key_width = [&](std::string_view key, float size, int weight) {
    return width(catalog_.t(key), size, weight);
  };
  ComposeMetrics next;
  next.scale = std::max(1.0, static_cast<double>(theme.interface_scale));
  next.header_height = std::max(38.0, text.line_height(14, 2) + p1);
  next.label_line_height = text.line_height(12);
  next.field_row_height = std::max(32.0, text.line_height(14) + p1);
  next.toolbar_row_height = std::max(36.0, text.line_height(13, 3) + p1 + 6);
  next.button_row_height = std::max(36.0, text.line_height(13, 2) + p1);
  next.cc_bcc_width = std::max(64.0, key_width("mail-compose-cc-bcc", 11.5f, 0) + p2);
  next.attach_width = std::max(84.0, key_width("mail-compose-attach", 11.5f, 0) + p2);
  next.format_switch_width = std::max(96.0, width("● HTML", 11.5f, 0) + p3);
  next.send_width = std::max({96.0, key_width("mail-compose-send", 13, 2) + p3,
                              key_width("mail-compose-sending", 13, 2) + p3});
  next.save_draft_width = std::max(110.0, key_width("mail-compose-save-draft", 13, 0) + p3);
  next.discard_width = std::max(96.0, key_width("mail-compose-discard", 13, 0) + p3);
  next.prompt_add_width = std::max(66.0, key_width("mail-compose-prompt-add", 12.5f, 2) + p3);
  next.prompt_cancel_width = std::max(72.0, key_width("mail-compose-prompt-cancel", 12, 0) + p3);
  if (next == metrics_) return;
  // A scale change resizes a placed frame about its top-left corner. For example, going from scale
  // 1 to 2 doubles the width and height, still subject to the minimums, before the frame is
  // clamped again.
  if (next.scale != metrics_.scale && placed_) {
    const double ratio = next.scale / metrics_.scale;
    frame_.x1 = frame_.x0 + std::max(frame_.width() * ratio, kMinComposeWidth);
    frame_.y1 = frame_.y0 + std::max(frame_.height() * ratio, kMinComposeHeight);
  }
  metrics_ = next;
  set_viewport(viewport_);
}

}  // namespace mail::compose
