// Keys, clicks, scrolling and semantic actions while the sheet is open. Clicks are tested against
// the same rows that painting and accessibility use.
#include <charconv>

#include "app/setup/setup_sheet.hpp"

namespace mail::app {
namespace {

using zelk_ui::Invocation;

bool is_press(const zelk_ui::Event& event, zelk_ui::NamedKey key) {
  const auto* k = std::get_if<zelk_ui::KeyEvent>(&event);
  return k != nullptr && k->pressed() && k->is(key);
}

std::optional<std::size_t> parse_index(std::string_view text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool activates_or_toggles(const std::variant<Invocation, zelk_ui::SetValue>& kind) {
  const auto* plain = std::get_if<Invocation>(&kind);
  return plain != nullptr && (*plain == Invocation::Activate || *plain == Invocation::Toggle);
}

bool activates(const std::variant<Invocation, zelk_ui::SetValue>& kind) {
  const auto* plain = std::get_if<Invocation>(&kind);
  return plain != nullptr && *plain == Invocation::Activate;
}

}  // namespace

bool SetupSheet::handle_escape(const zelk_ui::Event& event) {
  if (!open_ || !is_press(event, zelk_ui::NamedKey::Escape)) return false;
  close();
  return true;
}

SetupInput SetupSheet::handle_event(const zelk_ui::Event& event,
                                    const zelk_ui::Modifiers& modifiers,
                                    zelk_document::Document& doc, double scale) {
  if (!open_) return SetupInput::PassedOn;
  if (is_press(event, zelk_ui::NamedKey::Tab)) {
    move_focus(modifiers.shift ? -1 : 1);
    return SetupInput::Consumed;
  }
  if (is_press(event, zelk_ui::NamedKey::Enter)) {
    const std::vector<std::size_t> order = focus_order();
    if (focus_ == order.back()) {
      save_and_verify_account();
    } else {
      move_focus(1);
    }
    return SetupInput::Consumed;
  }
  if (std::holds_alternative<zelk_ui::KeyEvent>(event)) {
    // Every key stays with the modal sheet: one its field ignores (an arrow, Delete with nothing
    // focused, F5) must not reach the list hidden behind it.
    if (!focus_ || *focus_ >= fields_.size()) return SetupInput::Consumed;
    bool handled = false;
    fields_[*focus_].handle_event(event, modifiers, doc, handled, scale);
    if (*focus_ == field_index(SetupField::Email)) discover_provider(false);
    needs_relayout_ = true;
    return SetupInput::Consumed;
  }
  if (std::holds_alternative<zelk_ui::PointerMove>(event) ||
      std::holds_alternative<zelk_ui::PointerLost>(event)) {
    // The fields follow the pointer: a press places the caret where it is, a drag selects.
    bool ignored = false;
    for (zelk_ui::TextInput& field : fields_)
      field.handle_event(event, modifiers, doc, ignored, scale);
    return SetupInput::PassedOn;
  }
  if (const auto* button = std::get_if<zelk_ui::PointerButton>(&event)) {
    if (button->button == zelk_ui::PointerButtonKind::Primary &&
        button->state == zelk_ui::ButtonState::Released) {
      bool ignored = false;
      for (zelk_ui::TextInput& field : fields_)
        field.handle_event(event, modifiers, doc, ignored, scale);
      return SetupInput::PassedOn;
    }
    if (!button->primary_press()) return SetupInput::PassedOn;
    click(services_.state.read([](const MailState& s) { return s.pointer; }));
    // A press on the focused field's text puts the caret there (Shift extends the selection), so
    // what is typed next goes where the user pointed rather than where the caret was left.
    if (focus_ && *focus_ < fields_.size()) {
      bool ignored = false;
      fields_[*focus_].handle_event(event, modifiers, doc, ignored, scale);
    }
    return SetupInput::Consumed;
  }
  if (const auto* scroll = std::get_if<zelk_ui::Scroll>(&event)) {
    if (layout_.max_scroll > 0) {
      const double delta = scroll->vertical_logical(std::max(scale, 0.01));
      scroll_ = std::clamp(layout_.scroll - delta, 0.0, layout_.max_scroll);
      layout_rows();
      needs_relayout_ = true;
    }
    return SetupInput::Consumed;
  }
  return SetupInput::PassedOn;
}

void SetupSheet::focus_field_by_click(std::size_t field) {
  const std::optional<std::size_t> before = focus_;
  layout_setup(field);
  const std::size_t email = field_index(SetupField::Email);
  if (before == email && field != email) rediscover_provider();
}

void SetupSheet::click(zelk_ui::Point pointer) {
  layout_rows();
  needs_relayout_ = true;
  for (auto it = layout_.rows.rbegin(); it != layout_.rows.rend(); ++it) {
    if (!it->rect.contains(pointer)) continue;
    switch (it->kind) {
      case SetupRowKind::Field:
        focus_field_by_click(it->payload);
        return;
      case SetupRowKind::ImapTls:
        toggle_imap_tls();
        return;
      case SetupRowKind::SmtpTls:
        toggle_smtp_tls();
        return;
      case SetupRowKind::Save:
        save_and_verify_account();
        return;
      case SetupRowKind::Cancel:
        close();
        return;
      case SetupRowKind::Remove:
        remove_account();
        return;
      case SetupRowKind::PasswordAuth:
        set_auth(AccountAuth::Password);
        return;
      case SetupRowKind::OAuthAuth:
        set_auth(AccountAuth::OAuth);
        return;
      case SetupRowKind::OAuthSignIn:
        start_oauth_sign_in();
        return;
    }
    break;
  }
  // A press on no control: inside the card it does nothing, outside it closes the sheet.
  if (!card_rect().contains(pointer)) close();
}

bool SetupSheet::perform_action(std::string_view operation,
                                const std::variant<Invocation, zelk_ui::SetValue>& kind) {
  if (!open_) return false;
  constexpr std::string_view kField = "field:";
  if (operation.starts_with(kField)) {
    const std::optional<std::size_t> field = parse_index(operation.substr(kField.size()));
    if (!field || *field >= fields_.size()) return false;
    if (*field == field_index(SetupField::Password) && auth_ == AccountAuth::OAuth) return false;
    if (const auto* value = std::get_if<zelk_ui::SetValue>(&kind)) {
      // Automation may hand over any amount of text; no account setting comes near this, and a
      // field repaints its whole text every frame.
      if (value->text.size() > kMaxSetupFieldBytes) return false;
      set_field_text(*field, value->text);
      if (*field == field_index(SetupField::Email)) rediscover_provider();
    } else {
      const Invocation plain = std::get<Invocation>(kind);
      if (plain != Invocation::Activate && plain != Invocation::Focus) return false;
      layout_setup(*field);
    }
  } else if (operation == "auth-password" || operation == "auth-oauth") {
    if (!activates_or_toggles(kind)) return false;
    set_auth(operation == "auth-password" ? AccountAuth::Password : AccountAuth::OAuth);
  } else if (operation == "imap-tls" || operation == "smtp-tls") {
    if (!activates_or_toggles(kind)) return false;
    if (operation == "imap-tls") {
      toggle_imap_tls();
    } else {
      toggle_smtp_tls();
    }
  } else if (operation == "oauth-sign-in") {
    if (!activates(kind)) return false;
    start_oauth_sign_in();
  } else if (operation == "save") {
    if (!activates(kind)) return false;
    save_and_verify_account();
  } else if (operation == "cancel") {
    if (!activates(kind)) return false;
    close();
  } else if (operation == "remove") {
    if (!activates(kind) || !edits_existing_account()) return false;
    remove_account();
  } else {
    return false;
  }
  needs_relayout_ = true;
  return true;
}

}  // namespace mail::app
