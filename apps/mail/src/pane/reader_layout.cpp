// The reader laid out before it is painted. The conversation is laid out at one scroll offset: the
// same walk down the messages that painting follows, with the heights and cuts painting uses, but
// nothing drawn. Only the newest message's body and chips are measured; older messages take a
// header and a preview line each. The scroll is clamped to the extent found here, so a frame never
// paints past the end, and the HTML view is sent what it loads before anything is drawn.
#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "draw/text_helpers.hpp"
#include "html_reader/html_document.hpp"
#include "pane/pane.hpp"
#include "records/subject.hpp"
#include "ui/byte_format.hpp"
#include "ui/icons.hpp"
#include "ui/text_renderer.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/web_view.hpp"

namespace mail::pane {

namespace {

constexpr double kToolbarBottom = 52;

}  // namespace

void Pane::lay_out_reader(zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                          const MailState& s) {
  const zelk_ui::Rect& b = bounds_;
  ReaderLayout out;
  // Bulk mode and an HTML view that scrolls itself leave the extent as it was.
  out.max_scroll = reader_layout_.max_scroll;
  out.scroll = reader_scroll_;
  if (s.bulk_mode) {
    out.view = ReaderLayout::View::Bulk;
    out.bulk_count = s.bulk_selected_ids().size();
    reader_layout_ = std::move(out);
    return;
  }
  out.conversation = s.selected_conversation();
  if (s.selected != reader_selection_) {
    // A selection moved within the conversation shown (a newer reply took its row) keeps the
    // place the user scrolled to.
    const bool same_conversation =
        reader_selection_ && std::ranges::any_of(out.conversation, [&](const MailMessage* m) {
          return m->id == *reader_selection_;
        });
    reader_selection_ = s.selected;
    if (!same_conversation) {
      reader_scroll_ = 0;
      reader_jump_to_newest_ = true;
    }
  }
  if (theme.text_scale > 1.25f) {
    out.view = ReaderLayout::View::LargeText;
    lay_out_large_text_reader(text, s, out);
    reader_layout_ = std::move(out);
    return;
  }
  if (out.conversation.empty()) {
    out.view = ReaderLayout::View::Empty;
    shown_message_.reset();
    loaded_remote_.reset();
    out.max_scroll = 0;
    out.scroll = reader_scroll_;
    reader_layout_ = std::move(out);
    return;
  }
  out.view = ReaderLayout::View::Conversation;
  out.compact = s.narrow_layout || b.width() < 480;
  out.clip_top = b.y0 + kToolbarBottom;
  const std::vector<const MailMessage*>& conversation = out.conversation;
  const bool jump = std::exchange(reader_jump_to_newest_, false);
  // With an HTML body the scroll is the safe text card's, which opens at its first line.
  if (jump && conversation.size() > 1 && !conversation.back()->html_body) {
    // A single message opens at its subject; a conversation at its newest message's header.
    const ConversationLayout at_top =
        lay_out_conversation(text, theme, s, conversation, 0, out.clip_top);
    const double max_scroll = std::max(0.0, at_top.bottom + 24 - b.y1);
    reader_scroll_ = std::clamp(at_top.newest_top - out.clip_top, 0.0, max_scroll);
  }
  out.conversation_layout =
      lay_out_conversation(text, theme, s, conversation, reader_scroll_, out.clip_top);
  const MailMessage& newest = *conversation.back();
  if (out.conversation_layout.html_area) {
    lay_out_html_body(text, s, newest, *out.conversation_layout.html_area, out);
  } else {
    shown_message_.reset();
    loaded_remote_.reset();
    out.max_scroll = std::max(0.0, out.conversation_layout.bottom + 24 - b.y1);
    if (reader_scroll_ > out.max_scroll) {
      reader_scroll_ = out.max_scroll;
      out.conversation_layout =
          lay_out_conversation(text, theme, s, conversation, reader_scroll_, out.clip_top);
    }
  }
  out.scroll = reader_scroll_;
  for (const ReaderChip& chip : out.conversation_layout.chips) {
    if (chip.hit) out.attachment_hits.push_back({*chip.hit, newest.id, chip.index});
  }
  reader_layout_ = std::move(out);
}

zelk_ui::WebView& Pane::html_view() {
  if (!engine_) {
    engine_ = std::make_shared<zelk_ui::TestEngine>();
    html_ready_ = false;
  }
  if (!html_view_) {
    html_view_ = std::make_unique<zelk_ui::WebView>(
        zelk_ui::WebView(engine_).with_test_id("mail_html_body"));
  }
  return *html_view_;
}

void Pane::lay_out_html_body(zelk_ui::TextRenderer& text, const MailState& s,
                             const MailMessage& newest, const zelk_ui::Rect& area,
                             ReaderLayout& out) {
  // Remote content is blocked again whenever another message is shown.
  bool blocked = true;
  if (shown_message_ == newest.id) {
    blocked = !remote_loaded_;
  } else {
    remote_loaded_ = false;
    shown_message_ = newest.id;
  }
  const auto remote =
      blocked ? html_reader::RemoteContent::Blocked : html_reader::RemoteContent::Allowed;
  if (loaded_remote_ != remote || loaded_key_ != newest.id) {
    zelk_ui::WebView& view = html_view();
    // Rules first, so that the engine never loads the document without them.
    view.send(zelk_ui::web::ContentBlocker{
        std::make_shared<const std::string>(html_reader::content_blocker_rules(remote))});
    view.send(zelk_ui::web::LoadUrl{html_reader::html_data_url(*newest.html_body, remote)});
    loaded_key_ = newest.id;
    loaded_remote_ = remote;
  }
  if (html_ready_ && html_view_) {
    html_view_->set_viewport(area, 1.0);
    out.body_rect = area;
  } else {
    // The safe text card scrolls its own text.
    out.safe_text_shown = true;
    const MailMessage* still = s.store().get(newest.id);
    static const std::string kNothing;
    const std::string& body = still != nullptr ? shown_text(s.store(), *still) : kNothing;
    const double wrap = std::max(area.width() - 36, 80.0);
    const BodyLineStyle style{13.5f, 0, wrap, 9, 19, 5};
    card_lines_.prepare(text, body,
                        {newest.id, versions_.of(s.store(), newest.id), text.text_scale(), style});
    const double visible = (area.y1 - 24) - (area.y0 + 18);
    out.max_scroll = std::max(0.0, card_lines_.total_height() - visible);
    reader_scroll_ = std::min(reader_scroll_, out.max_scroll);
    card_lines_.measure(text, body, reader_scroll_, reader_scroll_ + visible);
  }

  const bool html_mode = out.body_rect.has_value();
  out.banner_label = !html_mode       ? "Safe text version · Rich HTML unavailable"
                     : remote_loaded_ ? "Remote images loaded"
                                      : "Remote content blocked · Load images";
  out.banner_icon = !html_mode       ? zelk_ui::icon::SafeText
                    : remote_loaded_ ? zelk_ui::icon::Image
                                     : zelk_ui::icon::Warning;
  out.banner_warns = html_mode && !remote_loaded_;
  const double tw = text.measure(out.banner_label, 11.5f).width;
  out.banner = {area.x0, area.y1 + 8, area.x0 + tw + 44, area.y1 + 36};
  if (html_mode) out.remote_toggle = out.banner;
}

void Pane::lay_out_large_text_reader(zelk_ui::TextRenderer& text, const MailState& s,
                                     ReaderLayout& out) {
  const zelk_ui::Rect& b = bounds_;
  if (out.conversation.empty()) {
    out.max_scroll = 0;
    out.scroll = reader_scroll_;
    return;
  }
  out.clip_top = b.y0 + kToolbarBottom + 56;
  const double W = std::max(b.width() - 48, 120.0);
  const MailMessage& newest = *out.conversation.back();
  out.title = draw::elide_to_width(text, thread_subject(newest), 20, W, 3);
  // Laid out again at the end when the scroll was past it.
  for (int pass = 0; pass < 2; ++pass) {
    const double off = -reader_scroll_;
    out.large.clear();
    out.title_top = b.y0 + 124 + off;
    out.meta_top = out.title_top + text.measure_weighted(out.title, 20, 3, W).height + 10;
    double y = out.meta_top + 38;
    for (const MailMessage* message : out.conversation) {
      LargeTextEntry entry;
      entry.message = message;
      entry.top = y;
      y += 56;
      if (message->incomplete) {
        entry.notice_top = y;
        y += 28;
      }
      const std::string& body = shown_text(s.store(), *message);
      // Laid out line by line like the normal body, so a long one costs only what shows.
      entry.lines.prepare(text, body,
                          {message->id, versions_.of(s.store(), message->id), text.text_scale(),
                           BodyLineStyle{13.5f, 0, W, 8, 0, 0}});
      entry.body_top = y;
      entry.lines.measure(text, body, out.clip_top - y, b.y1 - y);
      y += entry.lines.total_height() + 24;
      entry.rule_top = y - 12;
      out.large.push_back(std::move(entry));
    }
    out.max_scroll = std::max(0.0, y - off - b.y1);
    if (reader_scroll_ <= out.max_scroll) break;
    reader_scroll_ = out.max_scroll;
  }
  out.scroll = reader_scroll_;
}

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
                                              double scroll, double clip_top) {
  const zelk_ui::Rect& b = bounds_;
  const double w = b.width();
  const MailMessage& newest = *conversation.back();
  const bool html = newest.html_body.has_value();
  ConversationLayout out;
  // With an HTML body the card is anchored to the pane's bottom and its text scrolls instead.
  const double off = html ? 0 : -scroll;
  out.off = off;
  const auto shows = [&](double top, double bottom) { return bottom >= clip_top && top <= b.y1; };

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

  std::size_t first = 0;
  if (html) {
    // The conversation does not scroll over an HTML body: the older messages nearest the newest
    // take at most half the room under the divider, so the newest always shows with its body.
    const double header_h = header_bottom(text, theme, y) - y;
    const double preview_h = header_h + 18 + 14;
    const double room = (b.y1 - 46) - y - (header_h + 8);
    const auto fit = room > 0 ? static_cast<std::size_t>(room / 2 / preview_h) : std::size_t{0};
    const std::size_t older = conversation.size() - 1;
    first = older - std::min(older, fit);
  }
  for (std::size_t i = first; i < conversation.size(); ++i) {
    const MailMessage* message = conversation[i];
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
      body_lines_.measure(text, body, clip_top - y, b.y1 - y);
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
            chip.hit = chip.rect.intersect({b.x0, clip_top, b.x1, b.y1});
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
