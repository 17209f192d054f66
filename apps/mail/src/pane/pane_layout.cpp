// The hit list: every clickable control of a pane, rebuilt from the state before every draw,
// event and layout. Painting, hit tests, tooltips and accessibility all read it.
#include <algorithm>
#include <array>
#include <cmath>

#include "pane/pane.hpp"
#include "ui/widgets/text_input.hpp"

namespace mail::pane {

namespace {

// The sidebar's folder order: Junk before Trash.
constexpr std::array<FolderRole, 7> kSidebarRoles = {
    FolderRole::Inbox,   FolderRole::Starred, FolderRole::Sent, FolderRole::Drafts,
    FolderRole::Archive, FolderRole::Junk,    FolderRole::Trash};

}  // namespace

// Each call starts from an empty hit list and rebuilds it under one state read, so hits from a
// previous kind or state never linger; a reader pane with no selection ends with no hits at all.
void Pane::layout_controls() {
  hits_.clear();
  state_.read([&](const MailState& s) {
    switch (kind_) {
      case PaneKind::MailSidebar:
        layout_sidebar(s);
        break;
      case PaneKind::MailList:
        layout_list(s);
        break;
      case PaneKind::MailReader:
        layout_reader(s);
        break;
    }
  });
}

// Controls stack downward from the toggle: Compose sits 8 below it and is 40 tall, and the first
// account starts 62 below it. An expanded account takes its 44-tall header, a 6 gap and seven
// 36-tall folder rows (bottom = y + 302); a collapsed one ends at y + 44. Either way the next
// account starts 16 lower.
void Pane::layout_sidebar(const MailState& s) {
  const zelk_ui::Rect& b = bounds_;
  const zelk_ui::Rect t = toggle_rect(s);
  hits_.push_back({{b.x0 + 12, t.y1 + 8, b.x1 - 12, t.y1 + 48}, target::Compose{}});
  double y = t.y1 + 62;
  const auto& entries = s.accounts().entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    hits_.push_back({{b.x0 + 8, y, b.x1 - 8, y + 44}, target::OpenAccount{i}});
    // The toggle and settings rectangles lie inside the account row's own rectangle, so a point
    // there falls in more than one hit.
    hits_.push_back({{b.x0 + 8, y, b.x0 + 36, y + 44}, target::ToggleAccount{i}});
    hits_.push_back({{b.x1 - 44, y + 7, b.x1 - 14, y + 37}, target::AccountSettings{i}});
    double bottom = y + 44;
    if (!entries[i].collapsed) {
      double row = y + 50;
      for (const FolderRole role : kSidebarRoles) {
        hits_.push_back({{b.x0 + 14, row, b.x1 - 10, row + 36}, target::OpenFolder{role, i}});
        row += 36;
      }
      bottom = row;
    }
    y = bottom + 16;
  }
  hits_.push_back({{b.x0 + 8, y, b.x1 - 8, y + 38}, target::AddAccount{}});
}

// Content height is rows × row height, minus the height under list_top, floored at zero: 30 rows
// of 40 in a 500-tall list give 1200 − 500 = 700.
double Pane::max_list_scroll() const {
  return state_.read([&](const MailState& s) {
    const double content = static_cast<double>(s.list_rows().size()) * metrics().row_height;
    return std::max(0.0, content - (bounds_.y1 - list_top(s)));
  });
}

void Pane::follow_selection(const MailState& s, std::size_t row_count) {
  // A new folder or query starts at the top.
  auto view = std::make_pair(s.folder, s.search_query);
  if (list_view_ != view) {
    list_view_ = std::move(view);
    list_scroll_ = 0;
  }
  const double top = list_top(s);
  const double visible = bounds_.y1 - top;
  // A list with no room returns before the clamp, leaving the scroll as set above.
  if (visible <= 0) return;
  const double row_h = metrics().row_height;
  // A selection moved by keys, by a refresh or by another window part is scrolled into view once;
  // after that the user's scrolling wins.
  if (s.selected != followed_selection_) {
    followed_selection_ = s.selected;
    if (const std::optional<std::size_t> row = s.selected_row()) {
      // Scrolling moves just far enough to show the row: row 10 at height 40 has row_top 400; with
      // scroll 0 and 300 visible, 440 > 300, so the scroll becomes 140 and the row's bottom meets
      // the list's bottom.
      const double row_top = static_cast<double>(*row) * row_h;
      if (row_top < list_scroll_) {
        list_scroll_ = row_top;
      } else if (row_top + row_h > list_scroll_ + visible) {
        list_scroll_ = row_top + row_h - visible;
      }
    }
  }
  // The clamp also pulls the scroll back when rows were removed or the pane grew.
  const double max_scroll = std::max(0.0, static_cast<double>(row_count) * row_h - visible);
  list_scroll_ = std::clamp(list_scroll_, 0.0, max_scroll);
}

void Pane::layout_list(const MailState& s) {
  const zelk_ui::Rect& b = bounds_;
  ListLayout l;
  l.metrics = metrics();
  const ListMetrics& m = l.metrics;
  l.toggle = toggle_rect(s);
  l.header_button = header_button_rect(s);
  l.trailing = trailing_button_rect();
  l.search_field = search_field_rect(s);
  l.title_left = title_left(s);
  l.top = list_top(s);
  const zelk_ui::Rect& f = l.search_field;
  // The clear button takes the rightmost 26 of the search field, and exists only outside bulk mode
  // with a query.
  if (s.bulk_mode) {
    l.batch = batch_bar_buttons(s);
  } else if (!s.search_query.empty()) {
    l.clear_search = {f.x1 - 26, f.y0, f.x1, f.y1};
  }

  const auto& rows = s.list_rows();
  // This must run before list_scroll_ is read, since it may reset or move the scroll.
  follow_selection(s, rows.size());
  l.scroll = list_scroll_;
  l.row_count = rows.size();
  l.selected_row = s.selected_row();
  // Only the rows that show are placed; a row partly under the header answers only below it.
  const auto first = static_cast<std::size_t>(std::max(0.0, std::floor(l.scroll / m.row_height)));
  double y = l.top + static_cast<double>(first) * m.row_height - l.scroll;
  for (std::size_t i = first; i < rows.size() && y < b.y1; ++i, y += m.row_height) {
    ListRow row{i, rows[i].id, rows[i].count, 0, y + m.row_height, {}, {}};
    row.top = row.bottom - m.row_height;
    row.hit = {b.x0, std::max(y, l.top), b.x1, row.bottom};
    row.star = {b.x1 - 42, std::max(y + m.star_centre_y - 12, l.top), b.x1 - 18,
                y + m.star_centre_y + 12};
    l.rows.push_back(row);
  }

  hits_.push_back({l.trailing, target::Refresh{}});
  hits_.push_back({l.header_button, target::ToggleBulk{}});
  if (s.bulk_mode) {
    for (const ListBatchButton& button : l.batch) hits_.push_back({button.rect, button.target});
  } else {
    hits_.push_back({f, target::SearchField{}});
    if (!s.search_query.empty()) hits_.push_back({l.clear_search, target::ClearSearch{}});
  }
  for (const ListRow& row : l.rows) {
    // A row or star wholly under the header has an empty rectangle and gets no hit.
    if (!row.hit.is_empty()) hits_.push_back({row.hit, target::OpenMessage{row.id}});
    if (!row.star.is_empty()) hits_.push_back({row.star, target::ToggleStar{row.id}});
  }

  if (search_ && !s.bulk_mode) {
    // The text input sits between 30 in from the field's left and the 26-wide clear button.
    search_->apply_layout_external({f.x0 + 30, f.y0, f.x1 - 26, f.y1});
  }
  list_layout_ = std::move(l);
}

void Pane::layout_reader(const MailState& s) {
  if (!s.selected || s.bulk_mode) return;
  const zelk_ui::Rect& b = bounds_;
  const double top = b.y0 + 12 + (clamped_scale() > 1.25 ? 56 : 0);
  double x = s.narrow_layout && s.detail_shown ? b.x0 + 118 : b.x0 + 20;
  const bool compact = s.narrow_layout || b.width() < 480;
  // "Starred" is as long as "Archive" and overflows the 64 that fit "Star" into the next button.
  const MailMessage* selected = s.store().get(*s.selected);
  const double star_width = selected != nullptr && selected->starred ? 88 : 64;
  const std::array<std::pair<PaneTarget, double>, 5> buttons = {{
      {target::Reply{}, 78},
      {target::Archive{}, 88},
      {target::Delete{}, 78},
      {target::ReaderStar{}, star_width},
      {target::MarkUnread{}, 104},
  }};
  for (const auto& [target, width] : buttons) {
    const double w = compact ? 38 : width;
    hits_.push_back({{x, top, x + w, top + 32}, target});
    x += w + 8;
  }
}

}  // namespace mail::pane
