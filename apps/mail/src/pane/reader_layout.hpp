#pragma once
// Where each part of the reader's conversation lies at one scroll offset, worked out before
// anything is painted: painting draws what it says, and the attachment chips that can be clicked
// are the ones it lists. Positions are in window coordinates with the scroll applied; `newest_top`
// and `bottom` are unscrolled.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace mail::pane
