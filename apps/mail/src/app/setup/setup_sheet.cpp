/*
 * Keeps the sheet's form state and its opening, closing, focus and layout steps. open and close
 * both undo the current opening's sign-ins and drop the verification and discovery tasks before
 * the form is rebuilt or hidden. config() turns the fields and switches into a StoredConfig, which
 * saving and discovery compare against. Focus changes go through layout_setup, which scrolls the
 * focused field into view and calls layout_rows; that copies the final scroll back and gives each
 * field its rectangle. needs_relayout_ together with the fields' own dirty flags tell the holder
 * to paint again.
 */
#include "app/setup/setup_sheet.hpp"

#include <algorithm>

#include "autoconfig/ascii_text.hpp"
#include "base/unicode.hpp"

namespace mail::app {

SetupSheet::SetupSheet(SetupServices services) : services_(std::move(services)) {
  // The form starts from the current account, but the sheet stays closed until open is called.
  reset_form(services_.state.read([](const MailState& s) { return s.current_account(); }));
}

void SetupSheet::reset_form(const StoredConfig& settings) {
  fields_ = setup_form_fields(settings);
  imap_tls_ = settings.imap_tls;
  smtp_tls_ = settings.smtp_tls;
  auth_ = settings.auth;
}

// None when not editing, or when the index no longer names an entry, for example after the account
// was removed elsewhere.
std::optional<StoredConfig> SetupSheet::edited_account() const {
  const auto* edit = std::get_if<EditAccount>(&mode_);
  if (edit == nullptr) return std::nullopt;
  return services_.state.read([&](const MailState& s) -> std::optional<StoredConfig> {
    const auto& entries = s.accounts().entries;
    if (edit->index >= entries.size()) return std::nullopt;
    return entries[edit->index].config;
  });
}

bool SetupSheet::edits_existing_account() const {
  return edited_account().has_value();
}

void SetupSheet::open(std::optional<std::size_t> edit) {
  // Undone first, so tokens written during the previous opening are put back before the form is
  // replaced.
  undo_sign_ins();
  verification_.reset();
  discovery_.reset();
  last_fill_.reset();
  sign_in_request_.reset();
  mode_ = AddAccount{};
  if (edit) mode_ = EditAccount{*edit};
  reset_form(edited_account().value_or(StoredConfig{}));
  oauth_provider_.reset();
  // Unlike discover_provider, this does not switch the sign-in kind, so an edited account keeps
  // its saved one.
  if (const auto domain = autoconfig::domain_of(field_text(field_index(SetupField::Email)))) {
    oauth_provider_ = oauth::provider_from_email(*domain);
  }
  status_.reset();
  open_ = true;
  // Reset before layout_setup, so focusing the address field measures from the top.
  scroll_ = 0;
  layout_setup(field_index(SetupField::Email));
  needs_relayout_ = true;
}

void SetupSheet::close() {
  undo_sign_ins();
  verification_.reset();
  discovery_.reset();
  sign_in_request_.reset();
  open_ = false;
  status_.reset();
  layout_setup(std::nullopt);
  needs_relayout_ = true;
}

StoredConfig SetupSheet::config() const {
  StoredConfig c;
  c.display_name = field_text(field_index(SetupField::DisplayName));
  // The address keys the account, its password and its sign-in tokens (stored under the trimmed
  // address): a pasted space must not make it another account, nor hide the tokens.
  c.email = std::string(base::unicode::trim(field_text(field_index(SetupField::Email))));
  c.username = field_text(field_index(SetupField::Username));
  // Read only under password sign-in; under OAuth the password stays empty even if the field holds
  // text.
  if (auth_ == AccountAuth::Password) c.password = field_text(field_index(SetupField::Password));
  c.imap_host = field_text(field_index(SetupField::ImapHost));
  // A port that is not a number in range is entered as 0, which the form checks refuse: a typo
  // never quietly becomes another server's port.
  c.imap_port = parse_port_field(field_text(field_index(SetupField::ImapPort)), 0);
  c.smtp_host = field_text(field_index(SetupField::SmtpHost));
  c.smtp_port = parse_port_field(field_text(field_index(SetupField::SmtpPort)), 0);
  c.imap_tls = imap_tls_;
  c.smtp_tls = smtp_tls_;
  c.auth = auth_;
  return c;
}

// Any index is accepted; one out of range reads a shared static empty string.
const std::string& SetupSheet::field_text(std::size_t field) const {
  static const std::string empty;
  return field < fields_.size() ? fields_[field].text() : empty;
}

void SetupSheet::set_field_text(std::size_t field, std::string_view text) {
  if (field >= fields_.size()) return;
  fields_[field].set_text(text);
}

// The listed indices are fixed; the password field joins them only under password sign-in, so
// under OAuth the focus order skips it.
std::vector<std::size_t> SetupSheet::focus_order() const {
  std::vector<std::size_t> order = {0, 1, 2};
  if (auth_ == AccountAuth::Password) order.push_back(field_index(SetupField::Password));
  order.insert(order.end(), {4, 5, 6, 7});
  return order;
}

void SetupSheet::move_focus(int step) {
  const std::vector<std::size_t> order = focus_order();
  const auto n = static_cast<std::ptrdiff_t>(order.size());
  std::ptrdiff_t position = 0;
  if (focus_) {
    const auto it = std::find(order.begin(), order.end(), *focus_);
    if (it != order.end()) position = it - order.begin();
  }
  // Wraps both ways: with 8 entries, position 0 and step -1 gives ((-1 % 8) + 8) % 8 = 7. Focus
  // outside the order counts as position 0.
  const std::ptrdiff_t next = ((position + step) % n + n) % n;
  const std::optional<std::size_t> left = focus_;
  const std::size_t field = order[static_cast<std::size_t>(next)];
  layout_setup(field);
  const std::size_t email = field_index(SetupField::Email);
  // Leaving the address field takes the address as finished and starts a forced look-up.
  if (left == email && field != email) rediscover_provider();
}

void SetupSheet::layout_setup(std::optional<std::size_t> field) {
  focus_ = field;
  for (std::size_t i = 0; i < fields_.size(); ++i) fields_[i].set_focus(field == i);
  // Moves the scroll only by the overshoot: a field whose bottom is 30 below the viewport scrolls
  // down 30. The result is clamped to [0, max_scroll].
  if (field && layout_.max_scroll > 0 && *field < fields_.size()) {
    const zelk_ui::Rect r = fields_[*field].bounds_rect();
    const double top = layout_.viewport.y0;
    const double bottom = layout_.viewport.y1;
    if (r.y0 < top) {
      scroll_ = layout_.scroll - (top - r.y0);
    } else if (r.y1 > bottom) {
      scroll_ = layout_.scroll + (r.y1 - bottom);
    }
    scroll_ = std::clamp(scroll_, 0.0, layout_.max_scroll);
  }
  layout_rows();
  needs_relayout_ = true;
}

void SetupSheet::set_auth(AccountAuth auth) {
  auth_ = auth;
  // Under OAuth the password row is left out, so focus on it is dropped rather than left on a
  // hidden field.
  if (auth_ == AccountAuth::OAuth && focus_ == field_index(SetupField::Password)) {
    focus_.reset();
    fields_[field_index(SetupField::Password)].set_focus(false);
  }
  layout_rows();
  needs_relayout_ = true;
}

void SetupSheet::toggle_imap_tls() {
  imap_tls_ = !imap_tls_;
  // Toggling replaces whatever port was typed with 993 or 143 for the new mode.
  set_field_text(field_index(SetupField::ImapPort), imap_tls_ ? "993" : "143");
  needs_relayout_ = true;
}

void SetupSheet::toggle_smtp_tls() {
  smtp_tls_ = !smtp_tls_;
  set_field_text(field_index(SetupField::SmtpPort), smtp_tls_ ? "465" : "587");
  needs_relayout_ = true;
}

void SetupSheet::set_status(std::optional<std::string> text) {
  status_ = std::move(text);
  needs_relayout_ = true;
}

// Unlike set_status, this writes the application's shared status line and marks the shared state
// changed.
void SetupSheet::set_status_line(StatusLine text) {
  services_.state.write([&](MailState& s) {
    s.status = std::move(text);
    s.changed = true;
  });
}

void SetupSheet::set_viewport(const zelk_ui::Rect& window) {
  window_ = window;
  layout_rows();
}

void SetupSheet::layout_rows() {
  SetupLayoutInput input;
  input.window = window_;
  input.open = open_;
  input.editing = std::holds_alternative<EditAccount>(mode_);
  input.auth = auth_;
  input.scroll = scroll_;
  input.metrics = metrics_;
  input.oauth_note_beside_height = oauth_note_beside_height_;
  input.oauth_note_below_height = oauth_note_below_height_;
  // The layout decides the final scroll, and scroll_ is taken back from it.
  layout_ = layout_setup_form(input);
  scroll_ = layout_.scroll;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    // A field the layout leaves out keeps its previous rectangle.
    if (layout_.fields[i]) fields_[i].apply_layout_external(*layout_.fields[i]);
  }
}

zelk_ui::Rect SetupSheet::card_rect() const {
  return layout_.card;
}

std::optional<zelk_ui::Rect> SetupSheet::field_row_rect(std::size_t field) const {
  for (const SetupRow& row : layout_.rows) {
    // None when the field has no laid-out row, as when it is scrolled out or left out.
    if (row.kind == SetupRowKind::Field && row.payload == field) return row.rect;
  }
  return std::nullopt;
}

bool SetupSheet::is_dirty() const {
  return needs_relayout_ ||
         std::any_of(fields_.begin(), fields_.end(), [](const auto& f) { return f.is_dirty(); });
}

void SetupSheet::clear_dirty() {
  // Clears the sheet's own flag and every field's, the two things is_dirty checks.
  needs_relayout_ = false;
  for (auto& field : fields_) field.clear_dirty();
}

}  // namespace mail::app
