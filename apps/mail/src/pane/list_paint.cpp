// The message list: header with title, count, bulk toggle, search field and refresh; the batch
// bar in bulk mode; the rows that show at the current scroll; the empty states.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "draw/avatar.hpp"
#include "draw/dates.hpp"
#include "draw/text_helpers.hpp"
#include "pane/pane.hpp"
#include "records/subject.hpp"
#include "ui/empty_state.hpp"
#include "ui/icons.hpp"
#include "ui/painters/button.hpp"
#include "ui/painters/shapes.hpp"
#include "ui/scene.hpp"
#include "ui/text_renderer.hpp"
#include "ui/theme.hpp"
#include "ui/widgets/text_input.hpp"

namespace mail::pane {

namespace {

using zelk_ui::Color;
using zelk_ui::Colors;
using zelk_ui::Rect;

// SelectAll gets the select icon; every other target is read as a Bulk action and gets that
// action's icon.
int batch_icon(const PaneTarget& target) {
  if (std::holds_alternative<target::SelectAll>(target)) return zelk_ui::icon::Select;
  switch (std::get<target::Bulk>(target).action) {
    case BulkAction::Archive:
      return zelk_ui::icon::Archive;
    case BulkAction::Trash:
      return zelk_ui::icon::Trash;
    case BulkAction::Purge:
      return zelk_ui::icon::DeleteForever;
    case BulkAction::MarkRead:
      return zelk_ui::icon::MailRead;
    case BulkAction::MarkUnread:
      return zelk_ui::icon::MailUnread;
  }
  return zelk_ui::icon::Select;
}

// True only for Bulk Trash and Purge, which the batch bar paints in the danger colour; a target
// that is not Bulk is never dangerous.
bool is_danger(const PaneTarget& target) {
  const auto* bulk = std::get_if<target::Bulk>(&target);
  return bulk != nullptr &&
         (bulk->action == BulkAction::Trash || bulk->action == BulkAction::Purge);
}

}  // namespace

// Runs in a fixed order: measure the metrics, widen the title room to the widest folder name,
// store them, relay the controls, sync the field's text and fill the background. Header and rows
// are then painted inside one state read, so both see the same state and the same list_layout_.
void Pane::paint_list(zelk_ui::Scene& scene, const zelk_ui::Affine& t, zelk_ui::TextRenderer& text,
                      const zelk_ui::Theme& theme, zelk_ui::DrawContext& cx) {
  // Laid out before anything is painted: the row metrics this renderer gives, then every place
  // from them.
  ListMetrics measured = ListMetrics::measure(text, theme);
  // Whole pixels: the title's cut compares its width in single precision.
  for (const FolderRole role : kAllFolderRoles) {
    // Each standard folder name is measured in the title's own font (size 18, weight 3) and
    // rounded up, and the widest is kept: widths of 71.2 and 88.4 leave 89.
    measured.folder_title_width =
        std::max(measured.folder_title_width,
                 std::ceil(memo_.measure(text, folder_display_name(role), 18, 3).width));
  }
  // Stored before layout_controls runs, so the places it works out come from this renderer's
  // measurement rather than from the fallback values.
  list_metrics_ = measured;
  layout_controls();
  const std::string query = state_.read([](const MailState& s) { return s.search_query; });
  // The field follows the state's query, but its text is replaced only when the two differ, so an
  // unchanged query leaves the field as it is.
  if (search_ && search_->text() != query) search_->set_text(query);
  scene.fill_rect(t, bounds_, theme.list_background);

  // Copied out of the state read so that the search field can be drawn after the read has ended.
  bool bulk = false;
  state_.read([&](const MailState& s) {
    bulk = s.bulk_mode;
    paint_list_header(scene, t, text, theme, s, list_layout_);
    paint_list_rows(scene, t, text, theme, s, list_layout_);
  });
  // Drawn last so that its text lies over the rounded field that paint_list_header filled; in bulk
  // mode the header paints no field, so the input is not drawn either.
  if (search_ && !bulk) search_->draw(scene, t, text, theme, cx);
}

void Pane::paint_list_header(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                             zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                             const MailState& s, const ListLayout& layout) const {
  const double sc = clamped_scale();
  const auto hovered = [&](const Rect& r) { return r.contains(s.pointer); };
  const Rect& toggle = layout.toggle;
  const Rect& header_button = layout.header_button;
  const Rect& trailing = layout.trailing;
  const Rect& field = layout.search_field;

  // Title and count.
  const double title_x = layout.title_left;
  const std::string title =
      s.bulk_mode ? std::string("Selected") : std::string(folder_display_name(s.folder));
  // The title's room ends 12 scaled pixels before the search field, or before the refresh button
  // in bulk mode, where no field is shown.
  const double right_limit = s.bulk_mode ? trailing.x0 - 12 * sc : field.x0 - 12 * sc;
  const std::string shown = memo_.elide(text, title, 18, right_limit - title_x, 3);
  const double title_h = text.line_height(18, 3);
  const double centre_y = toggle.center().y;
  text.draw_text_weighted(scene, t, shown, {title_x, centre_y - title_h / 2}, 18, 3,
                          theme.text_primary);
  // In bulk mode the count is the number of selected messages; otherwise it is the folder's
  // message count from the store.
  const std::size_t count =
      s.bulk_mode ? s.bulk_selected_ids().size() : s.store().message_count(s.folder);
  const double count_x = title_x + text.measure_weighted(title, 18, 3).width + 10 * sc;
  // The count sits 10 scaled pixels after the title's full width. It is drawn only when the title
  // was not cut and more than 26 scaled pixels remain after it: at scale 1, with the title at 60
  // and 50 wide, the count starts at 120 and needs the limit to be past 146.
  if (shown == title && right_limit > count_x + 26 * sc) {
    const std::string number = fmt::format("{}", count);
    const double h = text.line_height(12, 0);
    text.draw_text(scene, t, number, {count_x, centre_y - h / 2}, 12, theme.text_tertiary);
  }

  // Bulk toggle.
  const auto lifted_control = [&](const Rect& r, double radius) {
    // Hovering raises the control fill's lift from 0.35 to 0.72; the 1-pixel border is drawn
    // either way.
    zelk_ui::fill_round(scene, t, r, radius,
                        Colors::lift(theme.control_fill, hovered(r) ? 0.72 : 0.35));
    zelk_ui::stroke_round(scene, t, r, radius, 1, theme.border);
  };
  // The bulk toggle shows a check in the accent colour while bulk mode is on, and the select icon
  // otherwise.
  lifted_control(header_button, 8 * sc);
  scene.draw_icon(t, s.bulk_mode ? zelk_ui::icon::Check : zelk_ui::icon::Select,
                  header_button.inset(8 * sc), s.bulk_mode ? theme.accent : theme.text_secondary);

  // Search field.
  if (!s.bulk_mode) {
    zelk_ui::fill_round(scene, t, field, 9 * sc, theme.panel_background);
    zelk_ui::stroke_round(scene, t, field, 9 * sc, 1,
                          s.search_focused ? theme.border_focus : theme.border);
    scene.draw_icon(t, zelk_ui::icon::Search,
                    {field.x0 + 8 * sc, field.y0 + 8 * sc, field.x0 + 24 * sc, field.y0 + 24 * sc},
                    theme.text_tertiary);
    // With a query, the clear icon takes the field's right end. Without one, the word Search is
    // painted only when the field is unfocused and the input has no placeholder of its own; the
    // pane's constructor gives the input one.
    if (!s.search_query.empty()) {
      scene.draw_icon(
          t, zelk_ui::icon::Clear,
          {field.x1 - 24 * sc, field.y0 + 8 * sc, field.x1 - 8 * sc, field.y0 + 24 * sc},
          theme.text_tertiary);
    } else if (!s.search_focused && (!search_ || search_->placeholder().empty())) {
      // The field paints its own placeholder; painting it twice would blur it.
      text.draw_text(scene, t, "Search", {field.x0 + 30 * sc, field.y0 + 9 * sc}, 13,
                     theme.text_tertiary);
    }
  }

  // Refresh.
  const zelk_ui::ButtonFace face = zelk_ui::ButtonFace::tonal(0);
  // The button is painted with an empty label. Its icon is then drawn on top, icon_size times the
  // text scale and centred, in the face's foreground colour for the same hover state.
  const bool refresh_hovered = hovered(trailing);
  zelk_ui::Button::paint(scene, t, text, theme, trailing, "", face, 9, 14, refresh_hovered);
  const double icon = static_cast<double>(theme.icon_size) * theme.text_scale;
  const zelk_ui::Point c = trailing.center();
  scene.draw_icon(t, zelk_ui::icon::Refresh,
                  {c.x - icon / 2, c.y - icon / 2, c.x + icon / 2, c.y + icon / 2},
                  face.colors(theme, refresh_hovered).foreground);

  // Batch bar.
  if (s.bulk_mode) {
    // In each batch button the icon sits in a 16-pixel square 10 in from the corner and the label
    // starts 32 in, both scaled.
    for (const ListBatchButton& button : layout.batch) {
      const Rect& r = button.rect;
      lifted_control(r, 8 * sc);
      const bool danger = is_danger(button.target);
      scene.draw_icon(t, batch_icon(button.target),
                      {r.x0 + 10 * sc, r.y0 + 10 * sc, r.x0 + 26 * sc, r.y0 + 26 * sc},
                      danger ? theme.danger : theme.text_body);
      text.draw_text_weighted(scene, t, button.label, {r.x0 + 32 * sc, r.y0 + 12 * sc}, 11.5f, 2,
                              danger ? theme.danger : theme.text_primary);
    }
  }
}

std::string unloaded_folder_title(FolderRole folder) {
  return fmt::format("Couldn’t load {}", folder_display_name(folder));
}

// With no rows at all, one empty state fills the area under the header. Otherwise each row the
// layout placed is painted inside a clip that starts at the rows' top.
void Pane::paint_list_rows(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                           zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                           const MailState& s, const ListLayout& layout) const {
  const Rect& b = bounds_;
  const double sc = clamped_scale();
  const ListMetrics& m = layout.metrics;
  const double top = layout.top;
  // The checks run in order and the first match wins: no messages and no accounts asks to connect;
  // a failed load without a query shows its error; an empty store says the inbox is ready; a query
  // says nothing matched; anything else says the folder is empty. A failed load with a query
  // therefore shows the no-match state.
  if (layout.row_count == 0) {
    const Rect area{b.x0, top, b.x1, b.y1};
    const std::optional<std::string>& unloaded = s.folder_loads.load_failure(s.folder);
    if (s.store().size() == 0 && s.accounts().entries.empty()) {
      zelk_ui::EmptyState::paint(
          scene, t, text, theme, area, zelk_ui::icon::MailRead, "Connect your email",
          "Use Add account in the sidebar to start sending and receiving messages.");
    } else if (unloaded && s.search_query.empty()) {
      // Nothing was loaded, so the list cannot say the folder is empty.
      zelk_ui::EmptyState::paint(scene, t, text, theme, area, zelk_ui::icon::Warning,
                                 unloaded_folder_title(s.folder), draw::clean_label(*unloaded));
    } else if (s.store().size() == 0) {
      zelk_ui::EmptyState::paint(scene, t, text, theme, area, zelk_ui::icon::Inbox,
                                 "Your inbox is ready",
                                 "New messages will appear here after the next sync.");
    } else if (!s.search_query.empty()) {
      zelk_ui::EmptyState::paint(scene, t, text, theme, area, zelk_ui::icon::Search,
                                 "No matching messages",
                                 "Try another sender, subject, or keyword.");
    } else {
      zelk_ui::EmptyState::paint(scene, t, text, theme, area, zelk_ui::icon::Inbox,
                                 "No messages in this folder",
                                 "Messages moved here will appear in this list.");
    }
    return;
  }

  // Rows scroll under the header: clip them to the list's own area.
  const zelk_ui::SceneLayer clip(scene, t, {b.x0, top, b.x1, b.y1});
  const Color white = Colors::white();
  for (const ListRow& row : layout.rows) {
    // A row the header covers whole is not painted.
    if (row.hit.is_empty()) continue;
    // The layout may name a message the store no longer holds; that row is skipped.
    const MailMessage* message = s.store().get(row.id);
    if (message == nullptr) continue;
    // The hit may be cut by the header; paint the whole row from where it really starts.
    const double y1 = row.bottom;
    const double y0 = row.top;
    const std::size_t count = row.count;
    // The selection is matched by row index, and its highlight is left out in the narrow layout
    // and in bulk mode.
    const bool selected = layout.selected_row == row.index && !s.narrow_layout && !s.bulk_mode;
    const bool in_bulk = std::ranges::find(s.bulk_selection, row.id) != s.bulk_selection.end();
    const bool hovered = row.hit.contains(s.pointer);
    // Only the row being dragged moves; every other row has an offset of 0.
    const double dx = drag_ && drag_->id == row.id ? drag_->dx : 0;

    // Past 1 pixel of drag, the action under the row is painted across the full, unshifted width.
    // A left drag shows Archive at the right edge and a right drag shows Delete at the left, the
    // same sides kSwipeThreshold uses for archive and delete.
    if (std::abs(dx) > 1) {
      if (dx < 0) {
        scene.fill_rect(t, {b.x0, y0, b.x1, y1}, theme.highlight.multiply_alpha(0.9f));
        scene.draw_icon(t, zelk_ui::icon::Archive, {b.x1 - 90, y0 + 20, b.x1 - 72, y0 + 38}, white);
        text.draw_text_weighted(scene, t, "Archive", {b.x1 - 64, y0 + 22}, 12, 2, white);
      } else {
        scene.fill_rect(t, {b.x0, y0, b.x1, y1}, theme.danger.multiply_alpha(0.9f));
        scene.draw_icon(t, zelk_ui::icon::Trash, {b.x0 + 18, y0 + 20, b.x0 + 36, y0 + 38}, white);
        text.draw_text_weighted(scene, t, "Delete", {b.x0 + 44, y0 + 22}, 12, 2, white);
      }
    }
    // The row's own fill and content move by the drag offset, so they slide over the action
    // painted beneath them.
    const double x0 = b.x0 + dx;
    const double x1 = b.x1 + dx;
    // At most one fill is painted: bulk membership comes before selection, and selection before
    // hover. Hover shows only while the row is not being dragged, and bulk and selection also get
    // a 3-pixel accent bar at the left edge.
    if (in_bulk) {
      scene.fill_rect(t, {x0, y0, x1, y1}, theme.accent.multiply_alpha(0.24f));
      scene.fill_rect(t, {x0, y0, x0 + 3, y1}, theme.accent);
    } else if (selected) {
      scene.fill_rect(t, {x0, y0, x1, y1}, theme.selected_fill);
      scene.fill_rect(t, {x0, y0, x0 + 3, y1}, theme.accent);
    } else if (hovered && std::abs(dx) < 1) {
      scene.fill_rect(t, {x0, y0, x1, y1}, Colors::lift(theme.control_fill, 0.35));
    }
    zelk_ui::paint_separator(scene, t, x0, x1, y1 - 0.5, theme.row_padding, theme.list_background);

    // Centred on the full row height from the row's true top, not on the part the header leaves
    // visible. A bulk-selected row gets a check in a 7-pixel circle, an unread message a 4-pixel
    // dot, and any other row nothing.
    const zelk_ui::Point marker{x0 + 14 * sc, y0 + m.row_height / 2};
    if (in_bulk) {
      scene.fill_circle(t, marker, 7 * sc, theme.accent);
      const double half = 6 * sc;
      scene.draw_icon(t, zelk_ui::icon::Check,
                      {marker.x - half, marker.y - half, marker.x + half, marker.y + half}, white);
    } else if (!message->read) {
      scene.fill_circle(t, marker, 4 * sc, theme.accent);
    }

    const double r = m.avatar_radius;
    draw::draw_avatar(scene, t, text, theme, s.images, message->from, x0 + 25 + r,
                      y0 + m.avatar_centre_y, r, 0);
    // Text starts after the avatar's 25-pixel inset, its diameter and the padding: with radius 17
    // and pad 12, at x0 + 71.
    const double tx = x0 + 25 + 2 * r + m.pad;
    // The right edge of the text column, 14 pixels in from the shifted row's end; the date, badge,
    // star and clip are right-aligned to it.
    const double e = x1 - 14;

    const std::string date = draw::format_list_date(message->date, s.now_minutes);
    const auto date_size = memo_.measure(text, date, 11.5f, 0);
    const double date_left = e - date_size.width;
    text.draw_text(scene, t, date, {date_left, y0 + m.pad + m.line1_height - date_size.height},
                   11.5f, theme.text_tertiary);

    // Unread senders are bolder (weight 3 against 1), and the name is cut one padding before the
    // date.
    const int sender_weight = message->read ? 1 : 3;
    text.draw_text_weighted(
        scene, t,
        memo_.elide(text, message->from.label(), 13.5f, date_left - m.pad - tx, sender_weight),
        {tx, y0 + m.pad}, 13.5f, sender_weight, theme.text_primary);

    // The subject leaves 48 scaled pixels for the count badge when the conversation has two or
    // more messages, and 16 otherwise.
    const double subject_width = (e - tx) - (count >= 2 ? 48 * sc : 16 * sc);
    const int subject_weight = message->read ? 0 : 2;
    text.draw_text_weighted(
        scene, t, memo_.elide(text, thread_subject(*message), 12.5f, subject_width, subject_weight),
        {tx, y0 + m.line2_top}, 12.5f, subject_weight,
        message->read ? theme.text_secondary : theme.text_primary);

    if (count >= 2) {
      const std::string number = fmt::format("{}", count);
      const auto size = memo_.measure(text, number, 10.5f, 2);
      const double ph = std::max(size.height + 2, 16.0);
      const double cy = y0 + m.line2_top + m.line2_height / 2;
      zelk_ui::fill_pill(scene, t, {e - size.width - 18, cy - ph / 2, e, cy + ph / 2}, ph / 2,
                         theme.badge_background);
      text.draw_text_weighted(scene, t, number, {e - size.width - 12, cy - size.height / 2}, 10.5f,
                              2, theme.text_body);
    }

    const bool attachments = !message->attachments.empty();
    // The preview leaves 64 scaled pixels for the star and clip when there are attachments, and 28
    // for the star alone.
    const double preview_width = (e - tx) - (attachments ? 64 * sc : 28 * sc);
    text.draw_text(scene, t,
                   memo_.elide(text, one_line_preview(message->text_body, draw::kMaxShownChars),
                               11.5f, preview_width, 0),
                   {tx, y0 + m.line3_top}, 11.5f, theme.text_tertiary);

    const double star_y = y0 + m.star_centre_y;
    scene.draw_icon(t, message->starred ? zelk_ui::icon::StarFilled : zelk_ui::icon::Star,
                    {e - 24, star_y - 8, e - 8, star_y + 8},
                    message->starred ? theme.highlight : theme.icon_muted);
    if (attachments) {
      scene.draw_icon(t, zelk_ui::icon::Attachment, {e - 44, star_y - 7, e - 30, star_y + 7},
                      theme.text_tertiary);
    }
  }
}

}  // namespace mail::pane
