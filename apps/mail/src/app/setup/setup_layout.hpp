#pragma once
// Where everything of the setup sheet lies, computed from the window, the sheet's few settings
// and its metrics. Input routing, painting and accessibility all read these rectangles, so what
// is hit, painted and described never drifts apart. Pure function; UI thread.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/setup/setup_field.hpp"
#include "app/setup/setup_metrics.hpp"
#include "stored_formats/stored_formats.hpp"
#include "ui/geometry.hpp"

namespace mail::app {

struct SetupLayoutInput {
  zelk_ui::Rect window;
  bool open = false;
  bool editing = false;  // the footer gets a Remove button
  AccountAuth auth = AccountAuth::Password;
  double scroll = 0;
  SetupMetrics metrics;
  // How tall the OAuth note is wrapped in the room beside the sign-in button, and wrapped across
  // the field column under it (the widths the last layout gave).
  double oauth_note_beside_height = 0;
  double oauth_note_below_height = 0;
};

struct SetupLayout {
  zelk_ui::Rect card;
  zelk_ui::Rect viewport;  // the scrolled field area between header and footer
  double scroll = 0;       // clamped into 0 … max_scroll
  double max_scroll = 0;
  std::vector<SetupRow> rows;
  // The rectangle given to each text field; none for a field the layout leaves out.
  std::array<std::optional<zelk_ui::Rect>, kSetupFieldCount> fields;
  // With OAuth chosen: where its note goes, beside the sign-in button where it fits, else under
  // it across the field column, with the server rows moved down to make room.
  std::optional<zelk_ui::Rect> oauth_note;
  bool oauth_note_below = false;
  // The widths the note is measured at for either place.
  double oauth_note_beside_width = 0;
  double oauth_note_below_width = 0;
};

// The sheet's texts as painted, cut and measured for the places the layout gave them before
// anything is painted.
struct SetupTexts {
  zelk_ui::Rect card;
  double left = 0;  // where the labels and the header start
  std::string title;
  std::string subtitle;
  std::array<bool, kSetupFieldCount> troubled{};  // labels of fields the form check refuses
  std::optional<std::string> note;                // the OAuth note, where the layout placed it
  double note_height = 0;
  std::string status;  // the footer's line, cut to its room
  bool status_is_problem = false;
};

// The sheet's card: at most 660 wide and as tall as its content (the form plus `form_extra`), 24
// px clear of every window edge, centred; 440 high content while the sheet is closed.
zelk_ui::Rect setup_card_rect(const zelk_ui::Rect& window, bool open, const SetupMetrics& m,
                              double form_extra = 0);

SetupLayout layout_setup_form(const SetupLayoutInput& input);

}  // namespace mail::app
