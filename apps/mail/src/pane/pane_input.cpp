// What the panes do with the events the window passes on to them: clicks, swipes, secondary
// clicks, typing in the search field, scrolling and the reader's paging keys.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "pane/pane.hpp"
#include "state/user_actions.hpp"
#include "ui/widgets/text_input.hpp"
#include "ui/widgets/web_view.hpp"

namespace mail::pane {

// Clamped to [0, max_list_scroll()]. The pane is marked dirty only when the offset actually
// changes, so wheeling past either end does not repaint.
void Pane::scroll_list_by(double dy) {
  const double max_scroll = max_list_scroll();
  const double next = std::clamp(list_scroll_ + dy, 0.0, max_scroll);
  if (next != list_scroll_) {
    list_scroll_ = next;
    dirty_ = true;
  }
}

void Pane::scroll_reader_by(double dy) {
  const double next = std::clamp(reader_scroll_ + dy, 0.0, reader_layout_.max_scroll);
  if (next != reader_scroll_) {
    reader_scroll_ = next;
    dirty_ = true;
  }
}

// Always drops the pending press. Only when a drag was in progress does it mark the pane dirty and
// the state changed, so the swiped row is redrawn.
void Pane::end_row_press() {
  press_.reset();
  if (!std::exchange(drag_, std::nullopt)) return;
  dirty_ = true;
  state_.write([](MailState& s) { s.changed = true; });
}

// Order matters: pointer loss and button releases reach the search field even if already handled,
// the pointer position is recorded, controls are laid out, and the reader's HTML view gets first
// refusal of moves and scrolls. Then the event is dispatched to keys, scrolls, moves and presses.
void Pane::handle_event(const zelk_ui::Event& event, const zelk_ui::Modifiers& modifiers,
                        zelk_document::Document& doc, bool& handled, double scale) {
  // Losing the pointer ends any row press or swipe without applying it and lets the search field
  // end its own drag.
  if (std::holds_alternative<zelk_ui::PointerLost>(event)) {
    end_row_press();
    pass_pointer_to_search(event, modifiers, doc, scale);
    return;
  }
  // A caret drag in the search field ends wherever the button comes up.
  if (const auto* b = std::get_if<zelk_ui::PointerButton>(&event);
      b != nullptr && b->state == zelk_ui::ButtonState::Released) {
    pass_pointer_to_search(event, modifiers, doc, scale);
  }
  if (handled) return;
  if (const auto* move = std::get_if<zelk_ui::PointerMove>(&event)) {
    // The window records the pointer first; a pane driven on its own keeps the same record.
    const zelk_ui::Point p = move->logical(scale);
    state_.write([&](MailState& s) { s.pointer = p; });
  }
  // Laid out before any hit test below, so presses are tested against the current control rects.
  layout_controls();
  const zelk_ui::Point pointer = state_.read([](const MailState& s) { return s.pointer; });

  if (kind_ == PaneKind::MailReader && reader_layout_.body_rect && html_view_ &&
      (std::holds_alternative<zelk_ui::PointerMove>(event) ||
       std::holds_alternative<zelk_ui::Scroll>(event))) {
    html_view_->handle_event(event, modifiers, doc, handled, scale);
    if (handled) return;
  }

  if (const auto* key = std::get_if<zelk_ui::KeyEvent>(&event)) {
    handle_key(*key, modifiers, doc, handled, scale, event);
    return;
  }

  if (const auto* scroll = std::get_if<zelk_ui::Scroll>(&event)) {
    // Wheel events count only while the pointer is over this pane.
    if (bounds_.contains(pointer) && handle_scroll(*scroll, scale)) handled = true;
    return;
  }

  if (std::holds_alternative<zelk_ui::PointerMove>(event)) {
    pass_pointer_to_search(event, modifiers, doc, scale);
    if (bounds_.contains(pointer)) dirty_ = true;  // hover looks follow the pointer
    if (kind_ == PaneKind::MailList && press_) {
      const double dx = pointer.x - press_->x;
      // A swipe starts once the horizontal distance exceeds kDragSlop. After that every move
      // updates dx, even one back inside the slop.
      if (drag_ || std::abs(dx) > kDragSlop) {
        drag_ = RowDrag{press_->id, dx};
        dirty_ = true;
        state_.write([](MailState& s) { s.changed = true; });
      }
    }
    return;
  }

  const auto& button = std::get<zelk_ui::PointerButton>(event);
  // Only a primary release in the list ends a swipe. dx at or beyond −kSwipeThreshold archives, at
  // or beyond +kSwipeThreshold deletes, and anything between cancels, but the release is still
  // marked handled.
  if (button.state == zelk_ui::ButtonState::Released) {
    if (kind_ != PaneKind::MailList || button.button != zelk_ui::PointerButtonKind::Primary) return;
    const std::optional<RowDrag> drag = std::exchange(drag_, std::nullopt);
    press_.reset();
    if (!drag) return;
    if (drag->dx <= -kSwipeThreshold) {
      state_.write(
          [&](MailState& s) { s.apply_message_command(doc, drag->id, MessageCommand::Archive); });
    } else if (drag->dx >= kSwipeThreshold) {
      state_.write(
          [&](MailState& s) { s.apply_message_command(doc, drag->id, MessageCommand::Delete); });
    }
    dirty_ = true;
    handled = true;
    return;
  }
  // A non-primary press opens a context menu for the row under the pointer, at the pointer's
  // position. Elsewhere it is left unhandled.
  if (button.button == zelk_ui::PointerButtonKind::Other) {
    if (kind_ != PaneKind::MailList) return;
    if (const auto id = message_at(pointer)) {
      state_.write([&](MailState& s) {
        s.push_request({AppRequest::OpenContextMenu{*id, pointer.x, pointer.y}});
      });
      handled = true;
    }
    return;
  }
  handle_pointer_press(doc, handled);
  // A press on the focused field's text also places the caret there, as in any text field.
  if (kind_ == PaneKind::MailList && search_ && search_->bounds_rect().contains(pointer) &&
      state_.read([](const MailState& s) { return s.search_focused; })) {
    pass_pointer_to_search(event, modifiers, doc, scale);
  }
}

// The field sees the event with a throwaway handled flag, so it can track a caret drag while the
// list still treats the event as unhandled.
void Pane::pass_pointer_to_search(const zelk_ui::Event& event, const zelk_ui::Modifiers& modifiers,
                                  zelk_document::Document& doc, double scale) {
  if (kind_ != PaneKind::MailList || !search_) return;
  // The field follows the pointer (a caret drag) without taking the event from the list.
  bool ignored = false;
  search_->handle_event(event, modifiers, doc, ignored, scale);
}

// Returns whether the key was consumed, and sets handled to match.
bool Pane::handle_key(const zelk_ui::KeyEvent& key, const zelk_ui::Modifiers& modifiers,
                      zelk_document::Document& doc, bool& handled, double scale,
                      const zelk_ui::Event& event) {
  if (kind_ == PaneKind::MailReader) {
    // Paging keys scroll the reader while it is what the user looks at.
    const bool reader_focused = state_.read([&](const MailState& s) {
      // The reader counts as focused when search is not focused and either, in a narrow layout,
      // the detail view is shown or, in a wide one, the pointer is over the reader.
      return !s.search_focused && (s.narrow_layout ? s.detail_shown : bounds_.contains(s.pointer));
    });
    if (!reader_focused || !key.pressed() || modifiers.shortcut()) return false;
    // One page is the pane height less 80, but at least 40: 600 gives 520 and 100 gives 40.
    const double page = std::max(bounds_.height() - 80, 40.0);
    if (key.is(zelk_ui::NamedKey::PageDown)) {
      scroll_reader_by(page);
    } else if (key.is(zelk_ui::NamedKey::PageUp)) {
      scroll_reader_by(-page);
    } else if (key.is(zelk_ui::NamedKey::Home)) {
      // Home scrolls by −offset to reach 0, and End by the remaining distance to max_scroll;
      // scroll_reader_by clamps both.
      scroll_reader_by(-reader_scroll_);
    } else if (key.is(zelk_ui::NamedKey::End)) {
      scroll_reader_by(reader_layout_.max_scroll - reader_scroll_);
    } else {
      return false;
    }
    handled = true;
    return true;
  }
  if (kind_ != PaneKind::MailList) return false;
  if (!state_.read([](const MailState& s) { return s.search_focused; })) return false;
  // Both press and release of Escape are consumed, but focus is dropped only on the press.
  if (key.is(zelk_ui::NamedKey::Escape)) {
    // Escape leaves the field and keeps the query; the next Escape is the window's.
    if (key.pressed()) set_search_focus(false);
    handled = true;
    return true;
  }
  bool field_handled = false;
  // The field applies the key first, and its resulting text is then compared with the stored
  // query.
  if (search_) search_->handle_event(event, modifiers, doc, field_handled, scale);
  const std::string text = search_ ? search_->text() : std::string();
  state_.write([&](MailState& s) {
    s.changed = true;
    // Keys that leave the query as it was (the release of the "/" that focused the field, a
    // caret move) keep the selection.
    if (s.search_query == text) return;
    s.search_query = text;
    const auto& rows = s.list_rows();
    // A changed query moves the selection to the first matching row, or clears it when nothing
    // matches.
    if (rows.empty()) {
      s.selected.reset();
    } else {
      s.selected = rows.front().id;
    }
  });
  handled = true;
  return true;
}

// A zero delta returns false, leaving the event unhandled. The sidebar never scrolls here.
bool Pane::handle_scroll(const zelk_ui::Scroll& scroll, double scale) {
  // A wheel turned away from the user (positive) moves the content down, towards its top.
  const double dy = -scroll.vertical_logical(scale);
  if (dy == 0) return false;
  if (kind_ == PaneKind::MailList) {
    scroll_list_by(dy);
    return true;
  }
  if (kind_ == PaneKind::MailReader) {
    scroll_reader_by(dy);
    return true;
  }
  return false;
}

void Pane::handle_pointer_press(zelk_document::Document& doc, bool& handled) {
  const zelk_ui::Point p = state_.read([](const MailState& s) { return s.pointer; });
  // Presses outside the pane are ignored. The reader does its own hit testing; the sidebar and
  // list use hit_test.
  if (!bounds_.contains(p)) return;
  if (kind_ == PaneKind::MailReader) {
    press_reader(doc, p, handled);
    return;
  }
  const std::optional<PaneTarget> target = hit_test(p);
  if (kind_ == PaneKind::MailSidebar) {
    if (target) press_sidebar(*target, handled);
    return;
  }
  if (target) {
    press_list(doc, *target, handled);
    // A purge request stops here; a bulk-mode row toggle stops below, so neither becomes a swipe.
    if (const auto* bulk = std::get_if<target::Bulk>(&*target);
        bulk != nullptr && bulk->action == BulkAction::Purge) {
      return;
    }
  }
  // In bulk mode a row press only toggles selection, so no press is recorded as the start of a
  // swipe.
  const bool bulk_mode = state_.read([](const MailState& s) { return s.bulk_mode; });
  if (bulk_mode) return;
  // Records where the press began so later pointer moves can turn it into a swipe of this row.
  if (const auto id = message_at(p)) press_ = RowPress{*id, p.x, p.y};
}

void Pane::press_sidebar(const PaneTarget& target, bool& handled) {
  // Marked handled, and the pane dirty, even when the target matches none of the branches.
  handled = true;
  state_.write([&](MailState& s) {
    if (std::holds_alternative<target::Compose>(target)) {
      s.push_request({AppRequest::ComposeNew{}});
    } else if (const auto* open = std::get_if<target::OpenAccount>(&target)) {
      open_folder(s, open->account, FolderRole::Inbox);
    } else if (const auto* toggle = std::get_if<target::ToggleAccount>(&target)) {
      s.toggle_account_collapsed(toggle->account);
    } else if (const auto* settings = std::get_if<target::AccountSettings>(&target)) {
      s.push_request({AppRequest::OpenSetup{settings->account}});
    } else if (std::holds_alternative<target::AddAccount>(target)) {
      s.push_request({AppRequest::OpenSetup{std::nullopt}});
    } else if (const auto* folder = std::get_if<target::OpenFolder>(&target)) {
      open_folder(s, folder->account, folder->role);
    }
  });
  dirty_ = true;
}

void Pane::press_list(zelk_document::Document& doc, const PaneTarget& target, bool& handled) {
  handled = true;
  dirty_ = true;
  if (const auto* open = std::get_if<target::OpenMessage>(&target)) {
    // Opening a message first drops search focus, then activates the row.
    set_search_focus(false);
    state_.write([&](MailState& s) { activate_row(s, doc, open->id); });
    return;
  }
  if (const auto* star = std::get_if<target::ToggleStar>(&target)) {
    state_.write([&](MailState& s) { s.toggle_star(doc, star->id); });
  } else if (std::holds_alternative<target::SearchField>(target)) {
    set_search_focus(true);
  } else if (std::holds_alternative<target::ClearSearch>(target)) {
    state_.write([](MailState& s) {
      s.search_query.clear();
      s.changed = true;
    });
    if (search_) search_->set_text("");
    set_search_focus(false);
  } else if (std::holds_alternative<target::Refresh>(target)) {
    state_.write([](MailState& s) {
      StoredConfig account = s.current_account();
      // Without an account address nothing is sent, so nothing may claim to be syncing.
      if (account.email.empty()) return;
      const FolderRole folder = s.folder;
      s.push_request({AppRequest::Engine{EngineCommand::refresh(std::move(account), folder)}});
      s.status = StatusLine::progress(fmt::format("Syncing {}…", folder_display_name(folder)));
      s.changed = true;
    });
  } else if (std::holds_alternative<target::ToggleBulk>(target)) {
    state_.write([](MailState& s) { s.toggle_bulk_mode(); });
    // Entering or leaving bulk mode unfocuses the field widget directly.
    if (search_) search_->set_focus(false);
  } else if (std::holds_alternative<target::SelectAll>(target)) {
    state_.write([](MailState& s) { s.select_all_visible(); });
  } else if (const auto* bulk = std::get_if<target::Bulk>(&target)) {
    state_.write(
        [&](MailState& s) { run_bulk_action(s, doc, bulk->action, BulkWording::ButtonLabel); });
  } else {
    // Targets the list does not act on leave the event unhandled, although the pane is still
    // marked dirty.
    handled = false;
  }
}

// Checked in order: the remote content toggle, then attachment chips, then the reader's action
// targets.
void Pane::press_reader(zelk_document::Document& doc, zelk_ui::Point p, bool& handled) {
  if (reader_layout_.remote_toggle && reader_layout_.remote_toggle->contains(p)) {
    // Flipping remote loading also discards loaded_remote_, so the body is rebuilt under the new
    // setting.
    remote_loaded_ = !remote_loaded_;
    loaded_remote_.reset();
    dirty_ = true;
    state_.write([](MailState& s) { s.changed = true; });
    handled = true;
    return;
  }
  for (const AttachmentHit& chip : reader_layout_.attachment_hits) {
    if (chip.rect.contains(p)) {
      state_.write([&](MailState& s) {
        s.push_request({AppRequest::SaveAttachment{chip.message, chip.index}});
      });
      handled = true;
      return;
    }
  }
  const std::optional<PaneTarget> target = hit_test(p);
  if (!target) return;
  state_.write([&](MailState& s) {
    // Without a selected message, action targets are ignored and handled stays false.
    if (!s.selected) return;
    const base::Uuid id = *s.selected;
    handled = true;
    if (std::holds_alternative<target::Reply>(*target)) {
      s.push_request({AppRequest::Reply{id}});
    } else if (std::holds_alternative<target::Archive>(*target)) {
      s.apply_message_command(doc, id, MessageCommand::Archive);
    } else if (std::holds_alternative<target::Delete>(*target)) {
      s.apply_message_command(doc, id, MessageCommand::Delete);
    } else if (std::holds_alternative<target::ReaderStar>(*target)) {
      s.apply_message_command(doc, id, MessageCommand::ToggleStar);
    } else if (std::holds_alternative<target::MarkUnread>(*target)) {
      s.set_read(doc, id, false);
    }
  });
  // Marked dirty even when the target matched no action.
  dirty_ = true;
}

}  // namespace mail::pane
