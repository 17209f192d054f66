// The reader's conversation laid out at one scroll offset: the same walk down the messages that
// painting follows, with the heights and cuts painting uses, but nothing drawn. Only the newest
// message's body and chips are measured; older messages take a header and a preview line each.
#include <fmt/format.h>

#include <algorithm>

#include "pane/pane.hpp"
#include "ui/byte_format.hpp"
#include "ui/text_renderer.hpp"
#include "ui/theme.hpp"

namespace mail::pane {

double Pane::header_bottom(zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme, double y) {
  const double r = 17 * std::max(static_cast<double>(theme.text_scale), 1.0);
  const double h1 = text.line_height(13.5f, 2);
  const double h2 = text.line_height(11.5f, 0);
  const double name_top = (y + r + 1) - (h1 + h2) / 2;
  const double address_bottom = name_top + h1 + h2;
  return std::max(std::max(address_bottom, y + 2 * r + 1) + theme.row_padding, y + 48);
}

ConversationLayout Pane::lay_out_conversation(zelk_ui::TextRenderer& text,
                                              const zelk_ui::Theme& theme, const MailState& s,
                                              const std::vector<const MailMessage*>& conversation,
                                              double scroll) {
  const zelk_ui::Rect& b = bounds_;
  const double w = b.width();
  const MailMessage& newest = *conversation.back();
  const bool html = newest.html_body.has_value();
  ConversationLayout out;
  // With an HTML body the card is anchored to the pane's bottom and its text scrolls instead.
  const double off = html ? 0 : -scroll;
  out.off = off;
  const auto shows = [&](double top, double bottom) {
    return bottom >= reader_clip_top_ && top <= b.y1;
  };

  double y = b.y0 + 120 + off;
  if (s.previewing == newest.id) {
    out.pill_top = y;
    y += 28;
  }
  if (newest.incomplete) {
    out.notice_top = y;
    y += 28;
  }
  out.separator_top = y;
  y += 16;

  for (const MailMessage* message : conversation) {
    const bool is_newest = message == &newest;
    if (html && y > b.y1 - 40) break;
    if (is_newest) out.newest_top = y - off;
    if (is_newest && html) {
      const double bottom = header_bottom(text, theme, y);
      out.entries.push_back({message, ReaderEntry::Part::HtmlHeader, y, bottom});
      const double html_top = bottom + 8;
      if (b.y1 - 46 > html_top + 48) {
        out.html_area = zelk_ui::Rect{b.x0 + 24, html_top, b.x1 - 24, b.y1 - 46};
        y = b.y1;
        break;
      }
      y = bottom + 14;
      continue;
    }
    const double header_h = header_bottom(text, theme, y) - y;
    const double top = y;
    y += header_h;
    out.entries.push_back(
        {message, is_newest ? ReaderEntry::Part::Body : ReaderEntry::Part::Preview, top, y});
    if (is_newest) {
      const std::string& body = message->text_body;
      const BodyLineStyle style{13, 0, w - 56, 8, 18, 2};
      body_lines_.prepare(
          text, body,
          {message->id, versions_.of(s.store(), message->id), text.text_scale(), style});
      out.body_top = y;
      // The lines that show are measured exactly before the height is read.
      body_lines_.visit(text, body, reader_clip_top_ - y, b.y1 - y,
                        [](std::string_view, double) {});
      y += body_lines_.total_height();
      if (!message->attachments.empty()) {
        y += 8;
        out.attachments_top = y;
        y += 20;
        double x = b.x0 + 24;
        for (std::size_t k = 0; k < message->attachments.size(); ++k) {
          const MailAttachment& a = message->attachments[k];
          ReaderChip chip;
          chip.index = k;
          chip.size = zelk_ui::format::bytes(a.size);
          chip.label = fmt::format("{}  {}", a.filename, chip.size);
          chip.label_width = text.measure(chip.label, 11.5f).width;
          const double cw = chip.label_width + 64;
          if (x + cw > b.x1 - 24 && x > b.x0 + 24) {
            x = b.x0 + 24;
            y += 36;
          }
          chip.rect = {x, y, x + cw, y + 30};
          // Only a chip that shows can be clicked.
          if (shows(chip.rect.y0, chip.rect.y1)) {
            chip.hit = chip.rect.intersect({b.x0, reader_clip_top_, b.x1, b.y1});
          }
          out.chips.push_back(std::move(chip));
          x += cw + theme.row_padding;
        }
        y += 30;
      }
    } else {
      y += 18;
    }
    y += 14;
  }
  out.bottom = y - off;
  return out;
}

}  // namespace mail::pane
