// The reader: the bulk and empty placeholders, the toolbar, the conversation with one header per
// message, the newest message's body (plain text, or the HTML body area with its safe text card),
// its attachment chips, the preview pill and the banner. The conversation scrolls under the
// toolbar; a newly opened conversation starts at its newest message.
#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "draw/avatar.hpp"
#include "draw/dates.hpp"
#include "draw/text_helpers.hpp"
#include "html_reader/safe_text.hpp"
#include "pane/pane.hpp"
#include "records/subject.hpp"
#include "ui/byte_format.hpp"
#include "ui/icons.hpp"
#include "ui/painters/button.hpp"
#include "ui/painters/shapes.hpp"
#include "ui/scene.hpp"
#include "ui/text_renderer.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/web_view.hpp"

namespace mail::pane {

namespace {

using zelk_ui::Colors;
using zelk_ui::Rect;

// Tests run in order and the first match wins. For example, "Image/PNG" is lowercased to
// "image/png" and gets the image icon, and "application/x-gzip" contains "zip" and gets the
// archive icon. A type that matches nothing gets the generic attachment icon.
int attachment_icon(std::string_view mime_type) {
  const std::string mime = base::ascii::to_lower(mime_type);
  const auto has = [&](std::string_view part) { return mime.find(part) != std::string::npos; };
  if (mime.starts_with("image/")) return zelk_ui::icon::Image;
  // Substring and prefix tests: "application/pdf" and any "text/" type get the document icon, so
  // "text/calendar" stops here and never reaches the calendar test.
  if (has("pdf") || mime.starts_with("text/")) return zelk_ui::icon::Document;
  if (has("zip") || has("compressed") || has("tar") || has("gzip")) return zelk_ui::icon::Archive;
  if (has("calendar")) return zelk_ui::icon::Calendar;
  return zelk_ui::icon::Attachment;
}

// The suffix is empty only for exactly one, so both 0 and 2 read as "messages".
std::string plural(std::size_t n) {
  return n == 1 ? "" : "s";
}

// Shared by both readers as the line under the title. For example, a count of 3 gives "3 messages
// · " followed by the folder's display name.
std::string meta_line(std::size_t count, FolderRole folder) {
  return fmt::format("{} message{} · {}", count, plural(count), folder_display_name(folder));
}

}  // namespace

// Returns the plain text body when there is no HTML body or the plain text has anything besides
// whitespace. Otherwise it returns safe text derived from the HTML, held in a one-entry cache.
// That reference stays valid only until a call converts a different message.
const std::string& Pane::shown_text(const MailStore& store, const MailMessage& message) const {
  if (!message.html_body || !base::unicode::trim(message.text_body).empty()) {
    return message.text_body;
  }
  // The key pairs the id with its version, so a new version of the same message is converted
  // again. Because only one entry is kept, alternating between two HTML-only messages converts on
  // every switch.
  const std::pair<base::Uuid, std::uint64_t> key{message.id, versions_.of(store, message.id)};
  if (shown_text_key_ != key) {
    shown_text_ = html_reader::safe_text(message);
    shown_text_key_ = key;
  }
  return shown_text_;
}

// Paints only what the precomputed layout says. Bulk, Empty and LargeText each paint and return.
// Only Conversation goes on to the toolbar, the clipped conversation and the HTML body.
void Pane::paint_reader(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                        zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                        const MailState& s, const ReaderLayout& layout) const {
  const Rect& b = bounds_;
  // Every view, placeholders included, draws over this background fill.
  scene.fill_rect(t, b, theme.panel_background);
  switch (layout.view) {
    case ReaderLayout::View::Bulk: {
      // A count of 1 reads "1 message selected"; a count of 4 reads "4 messages selected".
      const std::size_t n = layout.bulk_count;
      text.draw_text_weighted(scene, t, fmt::format("{} message{} selected", n, plural(n)),
                              {b.x0 + 28, b.y0 + 38}, 20, 3, theme.text_primary);
      text.draw_text(scene, t,
                     "Choose a batch action in the message list. Individual message actions are "
                     "paused while selecting.",
                     {b.x0 + 28, b.y0 + 68}, 13, theme.text_tertiary);
      return;
    }
    case ReaderLayout::View::LargeText:
      paint_large_text_reader(scene, t, text, theme, s, layout);
      return;
    case ReaderLayout::View::Empty: {
      // The 52-pixel icon sits above the centre. The text is centred by its measured width, with
      // its top on the centre line.
      const zelk_ui::Point c = b.center();
      scene.draw_icon(t, zelk_ui::icon::MailRead, {c.x - 26, c.y - 66, c.x + 26, c.y - 14},
                      theme.icon_muted);
      const std::string_view empty = "Select a conversation to read";
      const double w = text.measure(empty, 14).width;
      text.draw_text(scene, t, empty, {c.x - w / 2, c.y}, 14, theme.text_tertiary);
      return;
    }
    case ReaderLayout::View::Conversation:
      break;
  }
  paint_reader_toolbar(scene, t, text, theme, s, layout.compact);
  // The clip starts at clip_top so scrolled content never covers the toolbar. The layer lives to
  // the end of the function, so the HTML body is clipped too.
  const zelk_ui::SceneLayer clip(scene, t, {b.x0, layout.clip_top, b.x1, b.y1});
  paint_conversation(scene, t, text, theme, s, layout.conversation, layout.conversation_layout,
                     layout.clip_top);
  // conversation.back() is the newest message, so a layout with an html_area must come with a
  // non-empty conversation.
  if (layout.conversation_layout.html_area) {
    paint_html_body(scene, t, text, theme, s, *layout.conversation.back(),
                    *layout.conversation_layout.html_area, layout);
  }
}

// Paints one button on each hit in hits_ whose target is a toolbar action, skipping other hits, so
// buttons sit where hit tests find them. With no selection, or a selection missing from the store,
// the star paints as unstarred.
void Pane::paint_reader_toolbar(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                                zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                                const MailState& s, bool compact) const {
  const MailMessage* selected = s.selected ? s.store().get(*s.selected) : nullptr;
  const bool starred = selected != nullptr && selected->starred;
  for (const PaneHit& hit : hits_) {
    int icon = 0;
    std::string_view label;
    bool danger = false;
    bool star = false;
    if (std::holds_alternative<target::Reply>(hit.target)) {
      icon = zelk_ui::icon::Reply;
      label = "Reply";
    } else if (std::holds_alternative<target::Archive>(hit.target)) {
      icon = zelk_ui::icon::Archive;
      label = "Archive";
    } else if (std::holds_alternative<target::Delete>(hit.target)) {
      icon = zelk_ui::icon::Trash;
      label = "Delete";
      danger = true;
    } else if (std::holds_alternative<target::ReaderStar>(hit.target)) {
      icon = starred ? zelk_ui::icon::StarFilled : zelk_ui::icon::Star;
      label = starred ? "Starred" : "Star";
      star = true;
    } else if (std::holds_alternative<target::MarkUnread>(hit.target)) {
      // The reader's button shows the opened envelope (83), unlike the list's batch button.
      icon = zelk_ui::icon::MailRead;
      label = "Mark unread";
    } else {
      continue;
    }
    const Rect& r = hit.rect;
    const bool hovered = r.contains(s.pointer);
    // Only Delete gets the distinct face value. The button is painted with an empty label so the
    // icon and text can be placed here.
    const zelk_ui::ButtonFace face{1, static_cast<std::uint8_t>(danger ? 4 : 0)};
    zelk_ui::Button::paint(scene, t, text, theme, r, "", face, 8, 14, hovered);
    // A starred star button takes the highlight colour. Every other button, an unstarred star
    // included, takes the face's foreground for its hover state.
    const zelk_ui::Color colour =
        star && starred ? theme.highlight : face.colors(theme, hovered).foreground;
    // Compact mode centres a 16-pixel icon and drops the label. Otherwise the icon sits at the
    // left and the label starts 30 pixels in.
    if (compact) {
      const double cx = r.center().x;
      scene.draw_icon(t, icon, {cx - 8, r.y0 + 8, cx + 8, r.y0 + 24}, colour);
    } else {
      scene.draw_icon(t, icon, {r.x0 + 10, r.y0 + 8, r.x0 + 26, r.y0 + 24}, colour);
      text.draw_text_weighted(scene, t, label, {r.x0 + 30, r.y0 + 9}, 12, 1, colour);
    }
  }
}

void Pane::paint_message_header(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                                zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                                const MailState& s, const MailMessage& message, double x, double y,
                                double width) const {
  // The avatar radius scales with text_scale but never drops below 17. The name and address lines
  // together are centred on the avatar's centre.
  const double r = 17 * std::max(static_cast<double>(theme.text_scale), 1.0);
  const double h1 = text.line_height(13.5f, 2);
  const double h2 = text.line_height(11.5f, 0);
  // Worked example with r 17, h1 18 and h2 15: the centre is at y+18, so name_top is y+18-16.5 =
  // y+1.5 and address_bottom is y+34.5.
  const double name_top = (y + r + 1) - (h1 + h2) / 2;
  const double address_bottom = name_top + h1 + h2;
  draw::draw_avatar(scene, t, text, theme, s.images, message.from, x + r + 1, y + r + 1, r, 0);
  const std::string date = draw::format_full_date(message.date);
  const auto date_size = memo_.measure(text, date, 11.5f, 0);
  const double date_left = x + width - date_size.width;
  std::string to;
  for (const Contact& c : message.to) {
    if (!to.empty()) to += ", ";
    to += c.label();
  }
  const std::string to_line =
      memo_.elide(text, "to " + to, 11, std::min(width - 60, std::max(0.4 * width, 150.0)), 0);
  const auto to_size = memo_.measure(text, to_line, 11, 0);
  const double to_left = x + width - to_size.width;
  const double tx = x + 2 * r + 10;
  // Name and address run from tx to whichever right-aligned item reaches further left, less
  // row_padding. The width is clamped at zero so a narrow pane never yields a negative width.
  const double text_width = std::max(std::min(date_left, to_left) - theme.row_padding - tx, 0.0);
  text.draw_text_weighted(scene, t, memo_.elide(text, message.from.label(), 13.5f, text_width, 2),
                          {tx, name_top}, 13.5f, 2, theme.text_primary);
  text.draw_text(scene, t, memo_.elide(text, message.from.address, 11.5f, text_width, 0),
                 {tx, name_top + h1}, 11.5f, theme.text_tertiary);
  // The date's bottom aligns with the bottom of the name line; the recipients' bottom aligns with
  // the bottom of the address line.
  text.draw_text(scene, t, date, {date_left, name_top + h1 - date_size.height}, 11.5f,
                 theme.text_tertiary);
  text.draw_text(scene, t, to_line, {to_left, address_bottom - to_size.height}, 11,
                 theme.text_tertiary);
}

// Positions come already scrolled from the layout, except the title and meta line, which add
// layout.off here. Only the title and meta line come from the conversation itself; the rest is
// drawn from the layout's pill, notice, separator and entries.
void Pane::paint_conversation(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                              zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                              const MailState& s,
                              const std::vector<const MailMessage*>& conversation,
                              const ConversationLayout& layout, double clip_top) const {
  const Rect& b = bounds_;
  const double w = b.width();
  const MailMessage& newest = *conversation.back();
  const double off = layout.off;
  // True when a vertical span overlaps the visible band from clip_top to the pane's bottom. Spans
  // outside the band skip their shaping.
  const auto shows = [&](double top, double bottom) { return bottom >= clip_top && top <= b.y1; };

  text.draw_text_weighted(scene, t, memo_.elide(text, thread_subject(newest), 20, w - 48, 3),
                          {b.x0 + 24, b.y0 + 64 + off}, 20, 3, theme.text_primary);
  text.draw_text(scene, t, meta_line(conversation.size(), s.folder), {b.x0 + 24, b.y0 + 94 + off},
                 12, theme.text_tertiary);
  if (layout.pill_top) {
    const double y = *layout.pill_top;
    // The wording depends on the newest message's read flag. The backing is the measured text
    // width plus 34 for the icon and padding.
    const std::string_view pill =
        newest.read ? "Preview · read state unchanged" : "Preview · remains unread";
    const double tw = text.measure_weighted(pill, 11, 1).width;
    const double x0 = b.x0 + 24;
    zelk_ui::fill_round(scene, t, {x0, y - 5, x0 + tw + 34, y + 17}, 7,
                        theme.accent.multiply_alpha(0.14f));
    scene.draw_icon(t, zelk_ui::icon::Preview, {x0 + 7, y - 1, x0 + 21, y + 13}, theme.accent);
    text.draw_text_weighted(scene, t, pill, {x0 + 25, y - 1}, 11, 1, theme.accent);
  }
  if (layout.notice_top) {
    const double y = *layout.notice_top;
    const double x0 = b.x0 + 24;
    scene.draw_icon(t, zelk_ui::icon::Warning, {x0, y - 1, x0 + 14, y + 13}, theme.highlight);
    text.draw_text_weighted(scene, t, kIncompleteNotice, {x0 + 20, y - 1}, 11.5f, 1,
                            theme.text_secondary);
  }
  const double separator = layout.separator_top;
  scene.fill_rect(t, {b.x0 + 24, separator, b.x1 - 24, separator + 1},
                  zelk_ui::chrome::shell::edge(theme, theme.panel_background));

  for (const ReaderEntry& entry : layout.entries) {
    const MailMessage& message = *entry.message;
    // HtmlHeader entries paint their header with no visibility test; the body itself is left to
    // paint_html_body.
    if (entry.part == ReaderEntry::Part::HtmlHeader) {
      paint_message_header(scene, t, text, theme, s, message, b.x0 + 24, entry.top, w - 48);
      continue;
    }
    if (shows(entry.top, entry.header_bottom)) {
      paint_message_header(scene, t, text, theme, s, message, b.x0 + 24, entry.top, w - 48);
    }
    if (entry.part == ReaderEntry::Part::Preview) {
      // Cutting a preview that does not show would cost the most of a long conversation's frame.
      const double y = entry.header_bottom;
      // For the visibility test, the preview line is taken as 24 pixels scaled by text_scale,
      // never below 24.
      if (shows(y, y + 24 * std::max(1.0f, theme.text_scale))) {
        text.draw_text(scene, t,
                       memo_.elide(text, one_line_preview(message.text_body, draw::kMaxShownChars),
                                   12, w - 56, 0),
                       {b.x0 + 24, y}, 12, theme.text_tertiary);
      }
      continue;
    }
    const std::string& body = message.text_body;
    // Every Body entry uses this single body_top and the single body_lines_ object.
    const double body_top = layout.body_top;
    // The band is passed relative to the body's top, and each returned line top is added back. For
    // example, body_top 300, clip_top 120 and bottom 800 ask for lines from -180 to 500.
    body_lines_.each(body, clip_top - body_top, b.y1 - body_top,
                     [&](std::string_view line, double top) {
                       // A line starting with '>' is drawn in the dimmer tertiary colour as a
                       // quote.
                       const bool quote = !line.empty() && line.front() == '>';
                       text.draw_text(scene, t, line, {b.x0 + 24, body_top + top}, 13,
                                      quote ? theme.text_tertiary : theme.text_body, w - 56);
                     });
    // With no attachments_top there is no attachment section, and the chips are not read.
    if (!layout.attachments_top) continue;
    const std::size_t n = message.attachments.size();
    text.draw_text_weighted(scene, t, fmt::format("{} attachment{}", n, plural(n)),
                            {b.x0 + 24, *layout.attachments_top}, 11.5f, 1, theme.text_tertiary);
    for (const ReaderChip& chip : layout.chips) {
      // chip.index indexes this message's attachments without a bounds check, so the chips must
      // come from this same message.
      const MailAttachment& a = message.attachments[chip.index];
      const Rect& r = chip.rect;
      const double x = r.x0;
      const double y = r.y0;
      // The chip's content width is label_width plus 64. The download icon sits 24 to 8 pixels
      // inside that width, measured from it rather than from rect.x1.
      const double cw = chip.label_width + 64;
      zelk_ui::fill_round(
          scene, t, r, 8,
          r.contains(s.pointer) ? theme.hover_fill : Colors::lift(theme.control_fill, 0.35));
      scene.draw_icon(t, attachment_icon(a.mime), {x + 7, y + 7, x + 23, y + 23},
                      theme.text_secondary);
      text.draw_text(scene, t, a.filename, {x + 30, y + 4}, 11.5f, theme.text_primary,
                     chip.label_width);
      text.draw_text(scene, t, chip.size, {x + 30, y + 17}, 10, theme.text_tertiary);
      // The download icon shows only for a downloaded attachment with content. Otherwise the
      // unavailable icon is drawn in the disabled colour.
      const bool available = a.downloaded && !a.content.empty();
      scene.draw_icon(t, available ? zelk_ui::icon::Download : zelk_ui::icon::Unavailable,
                      {x + cw - 24, y + 7, x + cw - 8, y + 23},
                      available ? theme.accent : theme.icon_disabled);
    }
  }
}

void Pane::paint_html_body(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                           zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                           const MailState& s, const MailMessage& newest, const Rect& area,
                           const ReaderLayout& layout) const {
  // The live HTML view draws only when the layout gave it a rect and the view exists. Otherwise
  // the safe text card fills the same area, scrolled by layout.scroll.
  if (layout.body_rect && html_view_) {
    zelk_ui::DrawContext cx;
    html_view_->draw(scene, t, text, theme, cx);
  } else {
    paint_safe_text_card(scene, t, text, theme, s, newest, area, layout.scroll);
  }

  // The banner below the body area.
  const zelk_ui::Color icon_colour = layout.banner_warns ? theme.highlight : theme.text_tertiary;
  const Rect& banner = layout.banner;
  zelk_ui::fill_round(
      scene, t, banner, 8,
      banner.contains(s.pointer) ? theme.hover_fill : Colors::lift(theme.control_fill, 0.35));
  // The icon and label are placed 14 and 15 pixels below area.y1, independent of the banner's own
  // rect.
  scene.draw_icon(t, layout.banner_icon, {area.x0 + 8, area.y1 + 14, area.x0 + 24, area.y1 + 30},
                  icon_colour);
  text.draw_text(scene, t, layout.banner_label, {area.x0 + 30, area.y1 + 15}, 11.5f,
                 theme.text_primary);
}

void Pane::paint_safe_text_card(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                                zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                                const MailState& s, const MailMessage& newest, const Rect& card,
                                double scroll) const {
  zelk_ui::fill_round(scene, t, card, 6, theme.list_background);
  // The message is fetched again by id, so one no longer in the store shows an empty card. The
  // static empty string supplies a reference that outlives the call.
  const MailMessage* still = s.store().get(newest.id);
  static const std::string kNothing;
  const std::string& body = still != nullptr ? shown_text(s.store(), *still) : kNothing;
  // The wrap width is the card width less 18-pixel margins on each side, never under 80.
  const double wrap = std::max(card.width() - 36, 80.0);
  const double top = card.y0 + 18;
  // visible runs from 18 below the card's top to 24 above its bottom. For example, scroll 200 with
  // visible 400 asks for lines from 200 to 600, which are drawn shifted up by 200.
  const double visible = (card.y1 - 24) - top;
  // The clip is inset 6 pixels top and bottom to keep text off the rounded corners.
  const zelk_ui::SceneLayer clip(scene, t, {card.x0, card.y0 + 6, card.x1, card.y1 - 6});
  card_lines_.each(body, scroll, scroll + visible, [&](std::string_view line, double y) {
    text.draw_text(scene, t, line, {card.x0 + 18, top + y - scroll}, 13.5f, theme.text_primary,
                   wrap);
  });
}

// Writes each message in full under the icon-only toolbar. Each body goes through shown_text, so
// HTML-only messages appear as their safe text.
void Pane::paint_large_text_reader(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                                   zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                                   const MailState& s, const ReaderLayout& layout) const {
  const Rect& b = bounds_;
  // An empty conversation shows the same centred text as the empty view, without the icon.
  if (layout.conversation.empty()) {
    const std::string_view empty = "Select a conversation to read";
    const double w = text.measure(empty, 14).width;
    text.draw_text(scene, t, empty, {b.center().x - w / 2, b.center().y}, 14, theme.text_tertiary);
    return;
  }
  paint_reader_toolbar(scene, t, text, theme, s, true);
  const zelk_ui::SceneLayer clip(scene, t, {b.x0, layout.clip_top, b.x1, b.y1});
  // W wraps the title, meta line, notices and bodies: the pane width less 48, never under 120.
  const double W = std::max(b.width() - 48, 120.0);
  text.draw_text_weighted(scene, t, layout.title, {b.x0 + 24, layout.title_top}, 20, 3,
                          theme.text_primary, W);
  const std::string meta = meta_line(layout.conversation.size(), s.folder);
  text.draw_text(scene, t, meta, {b.x0 + 24, layout.meta_top}, 12, theme.text_tertiary, W);
  for (const LargeTextEntry& entry : layout.large) {
    const MailMessage& message = *entry.message;
    const double y = entry.top;
    text.draw_text_weighted(scene, t, message.from.label(), {b.x0 + 24, y}, 14, 2,
                            theme.text_primary);
    text.draw_text(scene, t, draw::format_full_date(message.date), {b.x0 + 24, y + 28}, 11.5f,
                   theme.text_tertiary);
    if (entry.notice_top) {
      text.draw_text_weighted(scene, t, kIncompleteNotice, {b.x0 + 24, *entry.notice_top}, 13.5f, 1,
                              theme.text_secondary, W);
    }
    // The returned reference may point into the one-entry cache. It is used only within this
    // iteration, before the next call can replace it.
    const std::string& body = shown_text(s.store(), message);
    const double body_top = entry.body_top;
    entry.lines.each(
        body, layout.clip_top - body_top, b.y1 - body_top, [&](std::string_view line, double top) {
          text.draw_text(scene, t, line, {b.x0 + 24, body_top + top}, 13.5f, theme.text_primary, W);
        });
    // Each entry ends with a one-pixel rule at rule_top across the content width.
    scene.fill_rect(t, {b.x0 + 24, entry.rule_top, b.x1 - 24, entry.rule_top + 1}, theme.border);
  }
}

}  // namespace mail::pane
