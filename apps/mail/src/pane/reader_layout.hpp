#pragma once
// Where each part of the reader's conversation lies at one scroll offset, worked out before
// anything is painted: painting draws what it says, and the attachment chips that can be clicked
// are the ones it lists. Positions are in window coordinates with the scroll applied; `newest_top`
// and `bottom` are unscrolled.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pane/body_lines.hpp"
#include "pane/pane_target.hpp"
#include "records/message.hpp"
#include "ui/geometry.hpp"

namespace mail::pane {

struct ReaderChip {
  zelk_ui::Rect rect;
  std::size_t index = 0;  // into the newest message's attachments
  std::string label;      // the file name and its size
  std::string size;
  double label_width = 0;
  std::optional<zelk_ui::Rect> hit;  // the part that shows and can be clicked
};

struct ReaderEntry {
  enum class Part : std::uint8_t { Preview, Body, HtmlHeader };
  const MailMessage* message = nullptr;  // borrowed from the store for one frame
  Part part = Part::Preview;
  double top = 0;            // of the header
  double header_bottom = 0;  // where the preview or the body starts
};

struct ConversationLayout {
  double off = 0;  // what the scroll moves the content by
  std::optional<double> pill_top;
  std::optional<double> notice_top;
  double separator_top = 0;
  std::vector<ReaderEntry> entries;
  double body_top = 0;  // of the newest message's plain-text body
  std::optional<double> attachments_top;
  std::vector<ReaderChip> chips;
  std::optional<zelk_ui::Rect> html_area;
  double newest_top = 0;
  double bottom = 0;
};

// One message of the large-text reader, which writes each message out in full.
struct LargeTextEntry {
  const MailMessage* message = nullptr;  // borrowed from the store for one frame
  double top = 0;                        // of the sender's name
  std::optional<double> notice_top;      // of the incomplete notice
  double body_top = 0;
  double rule_top = 0;  // of the line under it
  BodyLines lines;      // the body's, with the lines that show measured
};

// Everything of the reader for one frame, worked out from the state, the bounds, the scroll and
// the measured text before anything is painted: painting draws what it says, and hit tests,
// tooltips and accessibility read the same value until the next draw. Message pointers in it are
// borrowed for the draw that made it.
struct ReaderLayout {
  enum class View : std::uint8_t { Bulk, Empty, LargeText, Conversation };
  View view = View::Empty;
  std::size_t bulk_count = 0;
  bool compact = false;  // the toolbar shows icons only
  double clip_top = 0;   // where the scrolled content starts showing
  double scroll = 0;     // clamped to the extent below
  double max_scroll = 0;
  std::vector<const MailMessage*> conversation;
  ConversationLayout conversation_layout;
  // The large-text reader.
  std::string title;
  double title_top = 0;
  double meta_top = 0;
  std::vector<LargeTextEntry> large;
  // The newest message's HTML body area: the view when it is ready, else the safe text card.
  std::optional<zelk_ui::Rect> body_rect;  // the HTML view's, while it shows
  bool safe_text_shown = false;
  zelk_ui::Rect banner;
  std::string_view banner_label;
  int banner_icon = 0;
  bool banner_warns = false;
  std::optional<zelk_ui::Rect> remote_toggle;  // the banner, while it switches remote content
  std::vector<AttachmentHit> attachment_hits;
};

}  // namespace mail::pane
