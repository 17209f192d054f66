#pragma once
// The small value types of the compose window: its fields, its hit rectangles, the answer of a
// command, the pointer drag in progress and its measured dimensions.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/geometry.hpp"

namespace mail::compose {

enum class ComposeField : std::uint8_t { None = 0, To = 1, Cc = 2, Bcc = 3, Subject = 4, Body = 5 };

// What the caller does after `compose_command`.
enum class ComposeOutcome : std::uint8_t {
  Handled = 0,
  Attach = 1,     // open the attach-file picker
  Send = 2,       // send the window's draft
  Save = 3,       // save the window's draft
  Discarded = 4,  // the window closed without saving
  Rejected = 255,
};

enum class ComposeHit : std::uint8_t {
  Header = 0,
  Send = 1,
  Discard = 2,
  SaveDraft = 3,
  Attach = 4,
  CcBccToggle = 5,
  DockToggle = 6,
  Close = 7,
  FormatSwitch = 8,
  ToField = 9,
  CcField = 10,
  BccField = 11,
  SubjectField = 12,
  Body = 13,
  Bold = 14,
  Italic = 15,
  Underline = 16,
  Heading1 = 17,
  Heading2 = 18,
  BulletList = 19,
  NumberedList = 20,
  Quote = 21,
  Link = 22,
  PromptInput = 23,
  PromptAdd = 24,
  PromptCancel = 25,
};

struct ComposeHitRect {
  zelk_ui::Rect rect;
  ComposeHit hit = ComposeHit::Header;
  friend bool operator==(const ComposeHitRect&, const ComposeHitRect&) = default;
};

enum class ResizeEdge : std::uint8_t { Left, Right, Bottom, BottomLeft, BottomRight };

struct DragMoving {
  zelk_ui::Point offset;  // pointer minus the frame's top-left corner
};
struct DragResizing {
  ResizeEdge edge = ResizeEdge::Right;
  zelk_ui::Rect start_frame;
  zelk_ui::Point start_pointer;
};
using ComposeDrag = std::variant<std::monostate, DragMoving, DragResizing>;

// What the application does after routing an event into the window.
enum class ComposeRequest : std::uint8_t {
  None,
  Send,       // send the window's draft
  Save,       // save the window's draft
  Attach,     // open the attach-file picker
  Closed,     // the window closed (Escape or Close): what the user wrote is kept as the draft
  Discarded,  // the window closed by Discard: what it held is thrown away
};

struct ComposeEventResult {
  bool handled = false;
  ComposeRequest request = ComposeRequest::None;
  friend bool operator==(const ComposeEventResult&, const ComposeEventResult&) = default;
};

// The window's dimensions, measured at paint time from the theme and the catalogue texts; each
// never below its initial value.
struct ComposeMetrics {
  double scale = 1.0;
  double header_height = 38;
  double label_line_height = 15;
  double field_row_height = 32;
  double toolbar_row_height = 36;
  double button_row_height = 36;
  double cc_bcc_width = 64;
  double attach_width = 84;
  double format_switch_width = 96;
  double send_width = 96;
  double save_draft_width = 110;
  double discard_width = 96;
  double prompt_add_width = 66;
  double prompt_cancel_width = 72;
  friend bool operator==(const ComposeMetrics&, const ComposeMetrics&) = default;
};

inline constexpr double kMinComposeWidth = 380;
inline constexpr double kMinComposeHeight = 340;
inline constexpr std::string_view kNewMessageTitle = "New message";
inline constexpr std::string_view kAttachmentRefused =
    "Attachment is invalid, duplicated, or exceeds Mail's draft limits";

// One attachment chip that fits in the window's chip row.
struct ComposeChip {
  zelk_ui::Rect rect;
  std::string name;  // cut to fit
  zelk_ui::Point clip_origin;
  zelk_ui::Point name_origin;
};

// Where everything of the compose window lies, worked out from the window's state, the frame, the
// metrics and the renderer before anything is painted. Painting draws what it says; pointer
// routing and the accessibility tree read the same hit list.
struct ComposeLayout {
  std::vector<ComposeHitRect> hits;
  zelk_ui::Rect chips_rect;
  zelk_ui::Rect prompt_rect;
  std::string title;  // cut to the header
  zelk_ui::Point title_origin;
  std::vector<ComposeChip> chips;
};

}  // namespace mail::compose
