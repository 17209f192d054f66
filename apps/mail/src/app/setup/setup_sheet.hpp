#pragma once
// The account setup sheet: the modal card in which an account is added or edited. It holds the
// form (eight text fields, the sign-in kind, two TLS switches), its layout and scroll, its own
// status line, and the verification and discovery running for it; the application holds one,
// routes input, semantic actions and its pump to it while it is open, and paints and describes
// it over the window. UI thread only; background results arrive through `take_*_result`.
//
// Every way of closing or reopening the sheet drops both background tasks, which cancels them.
// Nothing is saved until a verification of exactly the entered settings succeeded; what an OAuth
// sign-in wrote over is put back when the sheet closes otherwise.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/setup/setup_field.hpp"
#include "app/setup/setup_layout.hpp"
#include "app/setup/setup_metrics.hpp"
#include "app/setup/setup_services.hpp"
#include "autoconfig/discovery_task.hpp"
#include "autoconfig/setup_target.hpp"
#include "messages/message_catalog.hpp"
#include "oauth/provider.hpp"
#include "ui/access.hpp"
#include "ui/catalog.hpp"
#include "ui/event.hpp"
#include "ui/scene.hpp"
#include "ui/semantic_action.hpp"
#include "ui/text_renderer.hpp"
#include "ui/theme.hpp"
#include "ui/widget.hpp"
#include "ui/widgets/text_input.hpp"
#include "validate/verification_task.hpp"

namespace zelk_document {
class Document;
}

namespace mail::app {

// What the sheet did with an input event.
enum class SetupInput : std::uint8_t { Consumed, PassedOn };

class SetupSheet {
 public:
  explicit SetupSheet(SetupServices services);
  // The window closing with the sheet open ends it unsaved too.
  ~SetupSheet();
  SetupSheet(const SetupSheet&) = delete;
  SetupSheet& operator=(const SetupSheet&) = delete;

  // Opening and closing. `edit` names the account index to edit; none adds an account.
  void open(std::optional<std::size_t> edit);
  void close();
  bool is_open() const { return open_; }
  const SetupTarget& mode() const { return mode_; }
  // True while editing an account that is still in the list.
  bool edits_existing_account() const;

  // The form.
  StoredConfig config() const;
  const std::string& field_text(std::size_t field) const;
  void set_field_text(std::size_t field, std::string_view text);
  std::optional<std::size_t> focus() const { return focus_; }
  std::vector<std::size_t> focus_order() const;
  void move_focus(int step);
  // Focuses `field` (or nothing), scrolls it into view and lays the rows out again.
  void layout_setup(std::optional<std::size_t> field);
  AccountAuth auth() const { return auth_; }
  void set_auth(AccountAuth auth);
  bool imap_tls() const { return imap_tls_; }
  bool smtp_tls() const { return smtp_tls_; }
  void toggle_imap_tls();
  void toggle_smtp_tls();
  std::optional<oauth::MailProvider> oauth_provider() const { return oauth_provider_; }
  const std::optional<std::string>& status() const { return status_; }
  void set_status(std::optional<std::string> text);

  // Provider look-up after the address changed: the built-in tables at once, the network
  // (forced only) in the background.
  void discover_provider(bool force);
  void rediscover_provider() { discover_provider(true); }
  void start_oauth_sign_in();
  // The engine's answer to a sign-in this sheet started: a failure is said under the form while
  // the sheet is still open for it; an answer to any other request is not this sheet's. Tokens
  // that arrive for a sheet closed without saving are taken back.
  void sign_in_ended(const base::Uuid& request, std::optional<std::string> failure);
  void save_and_verify_account();
  void save_account(const StoredConfig& settings, const validate::ValidationOutcome& outcome);
  void remove_account();

  // The pump's two steps: each polls its task once, never blocking.
  void take_verification_result();
  void take_discovery_result();
  bool verification_running() const { return verification_.has_value(); }
  bool discovery_running() const { return discovery_.has_value(); }

  // Layout: the window's rectangle.
  void set_viewport(const zelk_ui::Rect& window);
  void layout_rows();
  const std::vector<SetupRow>& rows() const { return layout_.rows; }
  const SetupLayout& layout() const { return layout_; }
  zelk_ui::Rect card_rect() const;
  const SetupMetrics& metrics() const { return metrics_; }
  double scroll() const { return layout_.scroll; }
  // The laid-out row of a text field; none while the field is scrolled out or left out.
  std::optional<zelk_ui::Rect> field_row_rect(std::size_t field) const;

  // Painting lays the sheet out first: `measure` refreshes the metrics when the catalogue, theme
  // or text scale changed, and the heights of the OAuth note in its two places (laying the rows
  // out again when a number moved), and the texts are cut to their places; what is painted then
  // only reads that layout.
  void measure(zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme);
  void paint(zelk_ui::Scene& scene, const zelk_ui::Affine& t, zelk_ui::TextRenderer& text,
             const zelk_ui::Theme& theme, zelk_ui::DrawContext& cx, zelk_ui::Point pointer);
  std::string oauth_button_label() const;
  // The line under the OAuth choice: whether sign-in for the address's provider can start here.
  std::string oauth_note() const;

  zelk_ui::AccessNode accessibility() const;

  // Input while the sheet is open (after the context menu had its turn).
  bool handle_escape(const zelk_ui::Event& event);
  SetupInput handle_event(const zelk_ui::Event& event, const zelk_ui::Modifiers& modifiers,
                          zelk_document::Document& doc, double scale);
  // The part of a "mail.setup:" address after its prefix; false when not handled.
  bool perform_action(std::string_view operation,
                      const std::variant<zelk_ui::Invocation, zelk_ui::SetValue>& kind);

  // Relayout requested, or a field changed.
  bool is_dirty() const;
  void clear_dirty();

 private:
  // Everything a look-up may fill in.
  struct FilledValues {
    std::array<std::string, kSetupFieldCount> text;
    bool imap_tls = true;
    bool smtp_tls = true;
    AccountAuth auth = AccountAuth::Password;
  };
  // The last fill: the address it was for, the form before it and after it.
  struct LookUpFill {
    std::string email;
    FilledValues before;
    FilledValues after;
  };

  // A sign-in writes its tokens under the address at once, over what was kept there; that is
  // put back unless the sheet is saved for the address.
  struct SignInWrite {
    SecretBeforeSignIn before;
    std::vector<base::Uuid> running;  // the sign-ins for it still without an answer
  };

  void reset_form(const StoredConfig& settings);
  void remember_sign_in(const std::string& address, const base::Uuid& request,
                        std::optional<SecretBeforeSignIn> before);
  // Puts back what this opening's sign-ins wrote over; those still running are put back again
  // when their tokens come.
  void undo_sign_ins();
  void restore_before_sign_in(const SecretBeforeSignIn& before);
  FilledValues filled_values() const;
  void remember_fill(std::string email, FilledValues before);
  // Takes back what the last fill put in and the user left as it was, once the address it was
  // for is no longer the one entered.
  void withdraw_stale_fill(std::string_view email);
  void fill_from_discovery(const StoredConfig& snapshot, const autoconfig::DiscoveryResult& result);
  void click(zelk_ui::Point pointer);
  void focus_field_by_click(std::size_t field);
  void set_status_line(StatusLine text);
  std::optional<StoredConfig> edited_account() const;
  void send_connect_and_refresh(const StoredConfig& settings);
  // Painting (setup_paint.cpp).
  SetupTexts lay_out_texts(zelk_ui::TextRenderer& text) const;
  void paint_header(zelk_ui::Scene& scene, const zelk_ui::Affine& t, zelk_ui::TextRenderer& text,
                    const zelk_ui::Theme& theme, const SetupTexts& texts) const;
  void paint_field_label(zelk_ui::Scene& scene, const zelk_ui::Affine& t,
                         zelk_ui::TextRenderer& text, const zelk_ui::Theme& theme,
                         const SetupTexts& texts, const SetupRow& row) const;
  void paint_choices(zelk_ui::Scene& scene, const zelk_ui::Affine& t, zelk_ui::TextRenderer& text,
                     const zelk_ui::Theme& theme, const SetupTexts& texts,
                     zelk_ui::Point pointer) const;
  void paint_footer(zelk_ui::Scene& scene, const zelk_ui::Affine& t, zelk_ui::TextRenderer& text,
                    const zelk_ui::Theme& theme, const SetupTexts& texts,
                    zelk_ui::Point pointer) const;

  SetupServices services_;
  zelk_ui::EmbeddedCatalog catalog_ = mail::messages::message_catalog();
  bool open_ = false;
  SetupTarget mode_ = AddAccount{};
  std::vector<zelk_ui::TextInput> fields_;
  std::optional<std::size_t> focus_;
  AccountAuth auth_ = AccountAuth::Password;
  bool imap_tls_ = true;
  bool smtp_tls_ = true;
  std::optional<oauth::MailProvider> oauth_provider_;
  std::optional<std::string> status_;
  SetupMetrics metrics_;
  std::optional<SetupMeasureKey> measure_key_;
  double scroll_ = 0;
  zelk_ui::Rect window_;
  SetupLayout layout_;
  // The OAuth note's height beside its button and under it, as last measured.
  double oauth_note_beside_height_ = 0;
  double oauth_note_below_height_ = 0;
  std::optional<validate::VerificationTask> verification_;
  std::optional<autoconfig::DiscoveryTask> discovery_;
  std::optional<LookUpFill> last_fill_;
  // The sign-in request this opening of the sheet sent, until its answer came.
  std::optional<base::Uuid> sign_in_request_;
  std::vector<SignInWrite> sign_in_writes_;
  // Of openings closed without saving while a sign-in was still running.
  std::vector<SignInWrite> abandoned_sign_ins_;
  bool needs_relayout_ = true;
};

}  // namespace mail::app
