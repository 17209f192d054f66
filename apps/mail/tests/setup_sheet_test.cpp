// The account setup sheet as a component: its geometry, focus, form rules, the saves and
// removals it writes to a scratch identity store, the background pumps, input, semantic actions,
// accessibility and painting. No display and no network: discovery and verification reach only
// names the test refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/setup/setup_sheet.hpp"
#include "base/json.hpp"
#include "document/document.hpp"
#include "identity/account_store.hpp"
#include "identity/secret_vault.hpp"
#include "support/poll.hpp"
#include "support/temp_dir.hpp"
#include "ui/recording_scene.hpp"
#include "ui/test_text.hpp"

namespace mail::app {
namespace {

using zelk_ui::Invocation;
using zelk_ui::Rect;
using zelk_ui::SetValue;

// Field indexes in form order, used by set_field_text, by the layout's fields array and by the
// "field:N" semantic action.
constexpr std::size_t kName = 0, kEmail = 1, kUser = 2, kPassword = 3, kImapHost = 4, kImapPort = 5,
                      kSmtpHost = 6, kSmtpPort = 7;
// Wide enough that the card reaches its full 660 width.
const Rect kWindow{0, 0, 1100, 780};

// The username equals the address; ports keep StoredConfig's defaults.
StoredConfig account(const std::string& email, const std::string& password = "pass-word") {
  StoredConfig config;
  config.display_name = "Robin";
  config.email = email;
  config.username = email;
  config.imap_host = "imap.example.test";
  config.smtp_host = "smtp.example.test";
  config.password = password;
  return config;
}

// Entries keep the given order, so the first config is the one open(0) edits.
AccountList accounts_of(std::initializer_list<StoredConfig> configs) {
  AccountList list;
  for (const StoredConfig& config : configs) list.entries.push_back(AccountEntry::make(config));
  return list;
}

// Every host but this one is refused, so background work fails at once without a network.
zelk_net::TlsConfig refusing_tls() {
  zelk_net::TlsConfig tls;
  tls.host_map = {{"only.invalid", "127.0.0.1"}};
  return tls;
}

// Owns a SetupSheet together with its shared mail state, a scratch identity directory and the
// callbacks' records.
class Sheet {
 public:
  struct Options {
    bool offline_discovery = true;
    bool engine_sends = true;
  };

  explicit Sheet(AccountList accounts) : Sheet(std::move(accounts), Options{}) {}
  // Members are initialised in declaration order, so dir, state and engine_sends exist before
  // services builds the sheet from them.
  Sheet(AccountList accounts, Options options)
      : engine_sends(options.engine_sends),
        state(MailState(std::move(accounts), nullptr).into_shared()),
        sheet(services(options)) {
    sheet.set_viewport(kWindow);
  }
  // Not copyable, because the service callbacks capture this.
  Sheet(const Sheet&) = delete;

  // Public so a test can build a second sheet on the same state and directory.
  SetupServices services(const Options& options) {
    SetupServices s(state);
    // Records the command and returns its request id, or returns nullopt and records nothing while
    // engine_sends is false, as an engine that takes no commands.
    s.send_engine_command = [this](EngineCommand command) -> std::optional<base::Uuid> {
      if (!engine_sends) return std::nullopt;
      const base::Uuid key = command.request();
      sent.push_back(std::move(command));
      return key;
    };
    s.has_engine = true;
    // Account files and secrets are written under the scratch directory.
    s.sample_dir = SampleMode{dir.path()};
    s.offline_discovery = options.offline_discovery;
    // Verification and discovery both get the refusing TLS config and a five-second limit, so
    // neither reaches a network.
    s.verification.tls = refusing_tls();
    s.verification.check_limit = std::chrono::seconds(5);
    s.discovery.tls = refusing_tls();
    s.discovery.budget = std::chrono::seconds(5);
    s.accounts_saved = [this](const std::optional<std::string>& id) { saved_active = id; };
    s.account_removed = [this](bool was_current, const std::string&) {
      removed.push_back(was_current);
    };
    return s;
  }

  std::vector<CommandKind> sent_kinds() const {
    std::vector<CommandKind> kinds;
    for (const EngineCommand& c : sent) kinds.push_back(c.kind());
    return kinds;
  }
  // The app-wide status line in MailState, which is separate from sheet.status() shown under the
  // form.
  std::optional<std::string> status_line() const {
    return state.read([](const MailState& s) { return s.status; });
  }
  std::vector<std::string> account_ids() const {
    return state.read([](const MailState& s) {
      std::vector<std::string> ids;
      for (const AccountEntry& e : s.accounts().entries) ids.push_back(e.id);
      return ids;
    });
  }
  std::optional<std::string> active_id() const {
    return state.read([](const MailState& s) -> std::optional<std::string> {
      if (const AccountEntry* a = s.accounts().active()) return a->id;
      return std::nullopt;
    });
  }
  // Reads the account store from disk, so it shows only what a save actually persisted.
  std::vector<std::string> stored_ids() const {
    std::vector<std::string> ids;
    const auto store = zelk_identity::AccountStore::load_in(dir.path());
    for (const auto& r : store.list(zelk_identity::AccountTypeId::from("email"))) {
      ids.push_back(r.id.text);
    }
    return ids;
  }
  // Fills every field except the two ports.
  void fill_valid_form(const std::string& email = "robin@corp.test") {
    sheet.set_field_text(kName, "Robin");
    sheet.set_field_text(kEmail, email);
    sheet.set_field_text(kUser, email);
    sheet.set_field_text(kPassword, "pass-word");
    sheet.set_field_text(kImapHost, "imap.corp.test");
    sheet.set_field_text(kSmtpHost, "smtp.corp.test");
  }
  // Keeps the sheet's answer so tests can check whether an event was consumed or passed on.
  void press(zelk_ui::Event event, zelk_ui::Modifiers modifiers = {}) {
    last_input = sheet.handle_event(event, modifiers, doc, 1.0);
  }
  // The sheet takes the pointer position from shared state, so it is written before the button
  // event is sent.
  void click_at(zelk_ui::Point p) {
    state.write([&](MailState& s) { s.pointer = p; });
    press(zelk_ui::PointerButton{});
  }
  // Returns nullptr when no row of that kind is laid out, as for rows left out under OAuth or in
  // add mode.
  const SetupRow* row(SetupRowKind kind) const {
    for (const SetupRow& r : sheet.rows()) {
      if (r.kind == kind) return &r;
    }
    return nullptr;
  }

  test_support::TempDir dir;
  std::vector<EngineCommand> sent;
  bool engine_sends = true;
  // The outer optional records whether accounts_saved was called; the inner one is the active id
  // it reported, empty once no account is left.
  std::optional<std::optional<std::string>> saved_active;
  std::vector<bool> removed;  // whether each removed account was the one in use
  SharedMailState state;
  SetupSheet sheet;
  zelk_document::Document doc;
  SetupInput last_input = SetupInput::PassedOn;
};

zelk_ui::KeyEvent key(zelk_ui::NamedKey named) {
  return {zelk_ui::KeyState::Pressed, named};
}
zelk_ui::KeyEvent text_key(std::string text) {
  return {zelk_ui::KeyState::Pressed, std::move(text)};
}

template <class Pred>
void wait_until(Pred done) {
  ASSERT_TRUE(
      test_support::poll_until(done, std::chrono::seconds(20), std::chrono::milliseconds(5)));
}

// ---- Geometry ----

TEST(SetupLayout, CardFitsTheWindowAndScrollsWhatDoesNotFit) {
  struct Case {
    const char* name;
    Rect window;
    double width, height, max_scroll;
  };
  // Card width is the window less 48, capped at 660 (a 500 window gives 452); height is the
  // 504-high content where it fits, else the window less 48 (a 448 window gives 400, scrolling
  // 104).
  const Case cases[] = {
      {"500 wide window gets a 452 wide card", {0, 0, 500, 900}, 452, 504, 0},
      {"very tall window gets the whole content", {0, 0, 1100, 4000}, 660, 504, 0},
      {"a 400 high card scrolls by 104", {0, 0, 1100, 448}, 660, 400, 104},
      {"a card too short for header and footer scrolls the whole form",
       {0, 0, 800, 200},
       660,
       152,
       318},
  };
  for (const Case& c : cases) {
    SetupLayoutInput input;
    input.window = c.window;
    input.open = true;
    // A huge scroll request shows the clamp to max_scroll.
    input.scroll = 1e9;
    const SetupLayout layout = layout_setup_form(input);
    EXPECT_DOUBLE_EQ(layout.card.width(), c.width) << c.name;
    EXPECT_DOUBLE_EQ(layout.card.height(), c.height) << c.name;
    EXPECT_DOUBLE_EQ(layout.max_scroll, c.max_scroll) << c.name;
    EXPECT_DOUBLE_EQ(layout.scroll, c.max_scroll) << c.name << ": scroll clamps to the largest";
    EXPECT_DOUBLE_EQ(layout.card.center().x, c.window.center().x) << c.name;
  }
  // A closed sheet still lays out a card, 440 high.
  SetupLayoutInput closed;
  closed.window = {0, 0, 1100, 4000};
  EXPECT_DOUBLE_EQ(layout_setup_form(closed).card.height(), 440);
}

TEST(SetupLayout, RowsFollowTheFormColumnsAndLeaveOutScrolledRows) {
  SetupLayoutInput input;
  input.window = {0, 0, 1100, 4000};
  input.open = true;
  input.editing = true;
  const SetupLayout full = layout_setup_form(input);
  // 8 fields, 2 sign-in choices, 2 switches, Save, Cancel, Remove.
  EXPECT_EQ(full.rows.size(), 15u);
  // Fields start 26 in from the card's edge, after a 120-wide label column.
  const double field_left = full.card.x0 + 26 + 120;
  ASSERT_TRUE(full.fields[kImapHost] && full.fields[kImapPort]);
  EXPECT_DOUBLE_EQ(full.fields[kImapHost]->x0, field_left);
  // The IMAP port is a 60-wide field placed 12 to the right of the host field.
  EXPECT_DOUBLE_EQ(full.fields[kImapPort]->width(), 60);
  EXPECT_DOUBLE_EQ(full.fields[kImapPort]->x0, full.fields[kImapHost]->x1 + 12);
  EXPECT_DOUBLE_EQ(full.fields[kImapHost]->y0, full.viewport.y0 + 4 * 46 + 34 + 20);

  // OAuth in a 448-high window scrolled by the full 104: every form row must lie within the
  // viewport (half a pixel allowed); Save, Cancel and Remove are exempt from the check.
  input.auth = AccountAuth::OAuth;
  input.window = {0, 0, 1100, 448};
  input.scroll = 104;
  const SetupLayout scrolled = layout_setup_form(input);
  for (const SetupRow& row : scrolled.rows) {
    if (row.kind == SetupRowKind::Save || row.kind == SetupRowKind::Cancel ||
        row.kind == SetupRowKind::Remove) {
      continue;
    }
    EXPECT_GE(row.rect.y0, scrolled.viewport.y0 - 0.5);
    EXPECT_LE(row.rect.y1, scrolled.viewport.y1 + 0.5);
    EXPECT_FALSE(row.kind == SetupRowKind::Field && row.payload == kName)
        << "the first rows scrolled out of view";
  }
  EXPECT_FALSE(scrolled.fields[kPassword]) << "OAuth leaves the password field out";
  const auto sign_in = std::find_if(scrolled.rows.begin(), scrolled.rows.end(),
                                    [](auto& r) { return r.kind == SetupRowKind::OAuthSignIn; });
  ASSERT_NE(sign_in, scrolled.rows.end());
  EXPECT_DOUBLE_EQ(sign_in->rect.height(), 38);
  EXPECT_DOUBLE_EQ(sign_in->rect.width(), 240);
}

TEST(SetupLayout, TheOAuthNoteGoesUnderItsButtonWhereItDoesNotFitBeside) {
  struct Case {
    const char* name;
    double window_width;
    double beside_height;  // the note measured beside the button
    bool below;
  };
  const Case cases[] = {
      {"wide card, the note as high as the button", 1100, 38, false},
      {"wide card, the note taller than the button", 1100, 39, true},
      {"narrow card: too little room beside", 560, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupLayoutInput input;
    input.window = {0, 0, c.window_width, 4000};
    input.open = true;
    const SetupLayout password = layout_setup_form(input);
    input.auth = AccountAuth::OAuth;
    // The note is measured as if beside the 38-high button; it moves below when it is taller than
    // that, or when the 560-wide card has no room beside.
    input.oauth_note_beside_height = c.beside_height;
    input.oauth_note_below_height = 30;
    const SetupLayout oauth = layout_setup_form(input);
    EXPECT_EQ(oauth.oauth_note_below, c.below);
    ASSERT_TRUE(oauth.oauth_note);
    const Rect sign_in = std::find_if(oauth.rows.begin(), oauth.rows.end(), [](auto& r) {
                           return r.kind == SetupRowKind::OAuthSignIn;
                         })->rect;
    // Under the button: 4 (the button's extra height) + 4 (the line gap) + 30 (the note).
    const double moved = c.below ? 38 : 0;
    EXPECT_DOUBLE_EQ(oauth.fields[kImapHost]->y0 - oauth.card.y0,
                     password.fields[kImapHost]->y0 - password.card.y0 + moved);
    EXPECT_DOUBLE_EQ(oauth.card.height(), password.card.height() + moved);
    if (c.below) {
      EXPECT_EQ(*oauth.oauth_note,
                (Rect{sign_in.x0, sign_in.y1 + 4, oauth.card.x1 - 26, sign_in.y1 + 34}));
    } else {
      EXPECT_EQ(*oauth.oauth_note,
                (Rect{sign_in.x1 + 12, sign_in.y0, oauth.card.x1 - 26, sign_in.y1}));
    }
  }
  // Under password sign-in there is no note at all, even with a below height supplied.
  SetupLayoutInput password;
  password.window = {0, 0, 560, 4000};
  password.open = true;
  password.oauth_note_below_height = 30;
  EXPECT_FALSE(layout_setup_form(password).oauth_note) << "no note under Password";
}

TEST(SetupMetrics, MeasuredOnceAndRowsMoveOnlyWhenANumberChanged) {
  Sheet f(accounts_of({account("robin@corp.test")}));
  f.sheet.open(0);
  zelk_ui::TestTextRenderer text;
  zelk_ui::Theme theme = zelk_ui::Theme::dark();
  // Stores metrics keyed on the renderer and theme; measuring again with the same key marks
  // nothing dirty.
  f.sheet.measure(text, theme);
  const SetupMetrics first = f.sheet.metrics();
  EXPECT_DOUBLE_EQ(first[4], 21.25) << "title line at 17 px";
  EXPECT_DOUBLE_EQ(first[9], 34);
  f.sheet.clear_dirty();
  f.sheet.measure(text, theme);
  EXPECT_FALSE(f.sheet.is_dirty()) << "an unchanged key measures nothing";

  // Doubling the text scale changes the key, so metrics change, rows are rebuilt and the card
  // grows past its 504-high content.
  theme.text_scale = 2.0f;
  text.set_text_scale(2.0f);
  f.sheet.measure(text, theme);
  EXPECT_TRUE(f.sheet.is_dirty());
  EXPECT_DOUBLE_EQ(f.sheet.metrics()[0], 2.0);
  EXPECT_GT(f.sheet.card_rect().height(), 504);
}

// ---- Form and focus ----

TEST(SetupForm, FocusOrderSkipsThePasswordUnderOAuthAndWraps) {
  Sheet f(accounts_of({}));
  // A new account opens with focus on the email field.
  f.sheet.open(std::nullopt);
  EXPECT_EQ(f.sheet.focus(), kEmail);
  EXPECT_EQ(f.sheet.focus_order(), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  // Focuses Name first, so moving back wraps to the last field.
  f.sheet.layout_setup(kName);
  f.sheet.move_focus(-1);
  EXPECT_EQ(f.sheet.focus(), kSmtpPort) << "backward from the first field wraps to the last";
  f.sheet.move_focus(1);
  EXPECT_EQ(f.sheet.focus(), kName);

  // Under OAuth the password drops out of the focus order, and text typed into it stays out of the
  // config.
  f.sheet.set_auth(AccountAuth::OAuth);
  EXPECT_EQ(f.sheet.focus_order(), (std::vector<std::size_t>{0, 1, 2, 4, 5, 6, 7}));
  f.sheet.layout_setup(kUser);
  f.sheet.move_focus(1);
  EXPECT_EQ(f.sheet.focus(), kImapHost);
  f.sheet.set_field_text(kPassword, "typed before switching");
  EXPECT_EQ(f.sheet.config().password, "") << "an OAuth account saves no password";
}

TEST(SetupForm, PortsThatAreNotInRangeAreRefusedNotReplaced) {
  struct Case {
    const char* text;
    std::uint16_t imap;
  };
  // Anything but a number in 1-65535 reads as 0, which the form checks refuse.
  const Case cases[] = {{"abc", 0}, {" 1143 ", 1143}, {"65536", 0}, {"99999", 0}, {"-1", 0},
                        {"", 0},    {"0", 0},         {"+25", 25},  {"993x", 0}};
  Sheet f(accounts_of({}));
  f.sheet.open(std::nullopt);
  // Only the config's parsed port is checked here; what the field shows is not.
  for (const Case& c : cases) {
    f.sheet.set_field_text(kImapPort, c.text);
    EXPECT_EQ(f.sheet.config().imap_port, c.imap) << '"' << c.text << '"';
  }
  // A mistyped port is said under the form; nothing is verified, saved or sent.
  for (const std::size_t field : {kImapPort, kSmtpPort}) {
    for (const char* typed : {"0", "99999", "abc", ""}) {
      // Each round refills the form and sets both ports valid before breaking one, so the status
      // comes from the broken port alone.
      f.fill_valid_form();
      f.sheet.set_field_text(kImapPort, "993");
      f.sheet.set_field_text(kSmtpPort, "465");
      f.sheet.set_field_text(field, typed);
      f.sheet.save_and_verify_account();
      EXPECT_EQ(f.sheet.status(), "Port must be 1-65535") << field << " \"" << typed << '"';
      EXPECT_EQ(f.status_line(), "Port must be 1-65535");
      EXPECT_FALSE(f.sheet.verification_running());
      EXPECT_TRUE(f.sheet.is_open());
    }
  }
  // None of the refused saves reached the account file, the account list or the engine.
  EXPECT_TRUE(f.stored_ids().empty());
  EXPECT_TRUE(f.account_ids().empty());
  EXPECT_TRUE(f.sent.empty());
}

TEST(SetupForm, AccountLabelFallsBackFromNameToAddress) {
  StoredConfig c;
  EXPECT_EQ(account_label(c), "New account");
  c.email = "a@b.test";
  EXPECT_EQ(account_label(c), "a@b.test");
  c.display_name = "Ann";
  EXPECT_EQ(account_label(c), "Ann");
}

TEST(SetupForm, FocusScrollsTheFieldIntoView) {
  Sheet f(accounts_of({}));
  // The 448-high viewport leaves 104 to scroll, so the last field starts out of view.
  f.sheet.set_viewport({0, 0, 1100, 448});
  f.sheet.open(std::nullopt);
  EXPECT_DOUBLE_EQ(f.sheet.scroll(), 0);
  // Focusing the SMTP port scrolls just far enough to bring its bottom edge to the viewport's
  // bottom.
  f.sheet.layout_setup(kSmtpPort);
  const SetupLayout& layout = f.sheet.layout();
  ASSERT_TRUE(layout.fields[kSmtpPort]);
  EXPECT_DOUBLE_EQ(layout.fields[kSmtpPort]->y1, layout.viewport.y1) << "just brought into view";
  EXPECT_TRUE(f.sheet.field_row_rect(kSmtpPort));
  EXPECT_FALSE(f.sheet.field_row_rect(kName)) << "scrolled out, so neither hit nor described";
  // Wrapping focus to Name scrolls back to the top.
  f.sheet.move_focus(1);
  EXPECT_EQ(f.sheet.focus(), kName);
  EXPECT_DOUBLE_EQ(f.sheet.scroll(), 0);
}

// ---- Provider look-up ----

TEST(SetupDiscovery, KnownProvidersFillAtOnceAndGoogleSwitchesToOAuth) {
  // Network look-ups are allowed, yet a known provider fills from the built-in tables at once
  // without starting one.
  Sheet f(accounts_of({}), {.offline_discovery = false});
  f.sheet.open(std::nullopt);
  f.sheet.set_field_text(kEmail, "sam@fastmail.com");
  f.sheet.discover_provider(false);
  EXPECT_FALSE(f.sheet.discovery_running());
  EXPECT_NE(f.sheet.field_text(kImapHost), "");
  EXPECT_EQ(f.sheet.field_text(kSmtpPort), "465");
  EXPECT_EQ(f.sheet.field_text(kUser), "sam@fastmail.com");
  // The display name defaults to the address's local part.
  EXPECT_EQ(f.sheet.field_text(kName), "sam");
  EXPECT_EQ(f.sheet.auth(), AccountAuth::Password);

  f.sheet.open(std::nullopt);
  f.sheet.set_field_text(kEmail, "sam@gmail.com");
  f.sheet.discover_provider(false);
  // This provider switches the sheet to OAuth sign-in and records which provider it is.
  EXPECT_EQ(f.sheet.auth(), AccountAuth::OAuth);
  EXPECT_EQ(f.sheet.oauth_provider(), oauth::MailProvider::Google);
  EXPECT_FALSE(f.sheet.discovery_running());
}

TEST(SetupDiscovery, LeavingTheEmailFieldForcesALookUpThatTypingDoesNot) {
  Sheet f(accounts_of({}));
  f.sheet.open(std::nullopt);
  // Each keystroke goes through handle_event into the focused email field.
  for (const char* ch : {"a", "@", "c", "o", "r", "p", ".", "t", "e", "s", "t"}) {
    f.press(text_key(ch));
  }
  EXPECT_EQ(f.sheet.field_text(kEmail), "a@corp.test");
  EXPECT_EQ(f.sheet.field_text(kImapHost), "") << "typing asks the built-in tables only";
  // Tab out of the email field forces a look-up; offline it fills the preset imap. and smtp. hosts
  // for the domain.
  f.press(key(zelk_ui::NamedKey::Tab));
  EXPECT_EQ(f.sheet.focus(), kUser);
  // Offline, the forced look-up answers as a discovery that found nothing.
  EXPECT_EQ(f.sheet.field_text(kImapHost), "imap.corp.test");
  EXPECT_EQ(f.sheet.field_text(kSmtpHost), "smtp.corp.test");
  EXPECT_EQ(f.sheet.field_text(kUser), "a@corp.test");

  f.sheet.open(std::nullopt);
  for (const char* ch : {"b", "@", "f", "a", "s", "t", "m", "a", "i", "l", ".", "c", "o", "m"}) {
    f.press(text_key(ch));
  }
  EXPECT_EQ(f.sheet.focus(), kEmail);
  EXPECT_NE(f.sheet.field_text(kImapHost), "") << "a known provider fills in while typing";
}

TEST(SetupDiscovery, AGuessForAHalfTypedAddressGivesWayToTheNextKeystroke) {
  struct Case {
    const char* email;
    const char* typed_imap;  // typed into the IMAP server field before the address
    const char* imap;
    const char* smtp;
    const char* user;
    AccountAuth auth;
  };
  // "a@gmx" and "a@me" are whole provider names on the way; "b@fastmail" is one before ".com".
  const Case cases[] = {
      {"a@gmxyz.org", "", "", "", "", AccountAuth::Password},
      {"a@meridian.test", "", "", "", "", AccountAuth::Password},
      {"b@fastmail.com", "", "imap.fastmail.com", "smtp.fastmail.com", "b@fastmail.com",
       AccountAuth::Password},
      {"c@gmail.com", "", "imap.gmail.com", "smtp.gmail.com", "c@gmail.com", AccountAuth::OAuth},
      {"c@gmail.comx", "", "imap.gmail.com", "smtp.gmail.com", "c@gmail.comx", AccountAuth::OAuth},
      {"a@gmxyz.org", "own.test", "own.test", "", "", AccountAuth::Password},
  };
  Sheet f(accounts_of({}));
  for (const Case& c : cases) {
    f.sheet.open(std::nullopt);
    f.sheet.set_field_text(kImapHost, c.typed_imap);
    for (const char* at = c.email; *at != '\0'; ++at) f.press(text_key(std::string(1, *at)));
    EXPECT_EQ(f.sheet.field_text(kEmail), c.email);
    EXPECT_EQ(f.sheet.field_text(kImapHost), c.imap) << c.email;
    EXPECT_EQ(f.sheet.field_text(kSmtpHost), c.smtp) << c.email;
    EXPECT_EQ(f.sheet.field_text(kUser), c.user) << c.email;
    EXPECT_EQ(f.sheet.auth(), c.auth) << c.email;
  }

  // A look-up that found the servers gives way too once the address changes, but what the user
  // typed over stays.
  f.sheet.open(std::nullopt);
  for (const char ch : std::string("a@fastmail.com")) f.press(text_key(std::string(1, ch)));
  // The SMTP host typed over the found value survives the address change, while the IMAP host and
  // username follow the new address.
  f.sheet.set_field_text(kSmtpHost, "smtp.own.test");
  f.press(key(zelk_ui::NamedKey::Backspace));
  f.press(key(zelk_ui::NamedKey::Backspace));
  f.press(text_key("x"));
  EXPECT_EQ(f.sheet.field_text(kEmail), "a@fastmail.cx");
  EXPECT_EQ(f.sheet.field_text(kImapHost), "imap.fastmail.com") << "the provider is its label";
  EXPECT_EQ(f.sheet.field_text(kSmtpHost), "smtp.own.test");
  EXPECT_EQ(f.sheet.field_text(kUser), "a@fastmail.cx");
  f.press(key(zelk_ui::NamedKey::Tab));
  f.sheet.open(std::nullopt);
  for (const char ch : std::string("a@corp.test")) f.press(text_key(std::string(1, ch)));
  f.press(key(zelk_ui::NamedKey::Tab));
  ASSERT_EQ(f.sheet.field_text(kImapHost), "imap.corp.test");
  // Refocuses the email field so the next Backspace edits the address.
  f.sheet.layout_setup(kEmail);
  f.press(key(zelk_ui::NamedKey::Backspace));
  EXPECT_EQ(f.sheet.field_text(kImapHost), "") << "the look-up was for a@corp.test";
  EXPECT_EQ(f.sheet.field_text(kUser), "");
  // The next Tab looks up the shortened domain afresh.
  f.press(key(zelk_ui::NamedKey::Tab));
  EXPECT_EQ(f.sheet.field_text(kImapHost), "imap.corp.tes");
  EXPECT_EQ(f.sheet.field_text(kUser), "a@corp.tes");
}

TEST(SetupDiscovery, ALateResultFillsOnlyAnUnchangedForm) {
  Sheet f(accounts_of({}), {.offline_discovery = false});
  f.sheet.open(std::nullopt);
  f.sheet.set_field_text(kEmail, "a@corp.test");
  // Starts a background look-up; take_discovery_result is polled until it has been collected.
  f.sheet.rediscover_provider();
  ASSERT_TRUE(f.sheet.discovery_running());
  wait_until([&] {
    f.sheet.take_discovery_result();
    return !f.sheet.discovery_running();
  });
  EXPECT_EQ(f.sheet.field_text(kImapHost), "imap.corp.test") << "nothing found: the preset";
  EXPECT_EQ(f.sheet.field_text(kImapPort), "993");

  f.sheet.open(std::nullopt);
  f.sheet.set_field_text(kEmail, "a@corp.test");
  f.sheet.rediscover_provider();
  ASSERT_TRUE(f.sheet.discovery_running());
  // Changing the address while the look-up runs makes its result stale, so it is dropped and the
  // host stays empty.
  f.sheet.set_field_text(kEmail, "a@other.test");
  wait_until([&] {
    f.sheet.take_discovery_result();
    return !f.sheet.discovery_running();
  });
  EXPECT_EQ(f.sheet.field_text(kImapHost), "") << "the address changed meanwhile";
}

// ---- OAuth ----

TEST(SetupOAuth, SignInExplainsWhatIsMissingAndSendsOnlyWhenItCan) {
  ::unsetenv("ZELK_MAIL_GOOGLE_CLIENT_ID");
  // No client id is set: a domain that is no OAuth provider gets a hint on the status line, and a
  // known provider is told sign-in is unavailable.
  Sheet f(accounts_of({}));
  f.sheet.open(std::nullopt);
  f.sheet.set_field_text(kEmail, "sam@corp.test");
  f.sheet.discover_provider(false);
  f.sheet.start_oauth_sign_in();
  EXPECT_EQ(f.status_line(), "Enter a Gmail or Outlook address to sign in");
  EXPECT_TRUE(f.sent.empty());

  f.sheet.set_field_text(kEmail, "sam@gmail.com");
  f.sheet.discover_provider(false);
  f.sheet.start_oauth_sign_in();
  EXPECT_EQ(f.sheet.status(),
            "Google sign-in isn’t available here yet. Choose Password to continue with an app "
            "password.");

  ::setenv("ZELK_MAIL_GOOGLE_CLIENT_ID", "client-1", 1);
  // Preset so the test can see whether the sheet overwrites the status line when the engine
  // refuses the command.
  f.state.write([](MailState& s) { s.status = "Mail worker is unavailable"; });
  f.engine_sends = false;
  f.sheet.start_oauth_sign_in();
  EXPECT_EQ(f.status_line(), "Mail worker is unavailable")
      << "a command that was not sent keeps the reason on the status line";

  // Only when the command is taken does the status line say the browser is opening, and the
  // sheet's own status clears.
  f.engine_sends = true;
  f.sheet.start_oauth_sign_in();
  EXPECT_EQ(f.status_line(), "Opening Google sign-in in your browser…");
  EXPECT_EQ(f.sheet.status(), std::nullopt);
  ASSERT_EQ(f.sent_kinds(), std::vector<CommandKind>{CommandKind::OAuthSignIn});
  ::unsetenv("ZELK_MAIL_GOOGLE_CLIENT_ID");
}

// A sign-in writes its tokens under the address at once. Unless the sheet is saved for that
// address, what was kept there (an edited account's password, or nothing) comes back however
// the sheet ends and whenever the tokens arrive.
TEST(SetupOAuth, TokensOfASignInTheSheetWasNotSavedForGiveWayToWhatWasThere) {
  test_support::ScopedEnv client{"ZELK_MAIL_GOOGLE_CLIENT_ID", "client-1"};
  const std::string address = "sam@gmail.com";
  // The vault text a completed sign-in writes; it is the expected secret whenever the sheet is
  // saved for the address.
  const std::string tokens = base::json::to_text(OAuthTokens{"access", "refresh", 3600, 1});
  enum class End {
    CloseAfterTokens,
    CloseBeforeTokens,
    ReopenBeforeTokens,
    WindowClosed,
    WindowClosedAfterTheSheet,
    RemovedBeforeTokens,
    SavedWithANewPasswordBeforeTokens,
    Save,
    AgainAndSave
  };
  struct Case {
    const char* name;
    bool edit;
    End end;
    // The vault text expected under the address at the end, or nullopt when nothing should be
    // there.
    std::optional<std::string> kept;
  };
  const Case cases[] = {
      {"edit, closed after the tokens came", true, End::CloseAfterTokens, "app-password"},
      {"edit, closed before the tokens came", true, End::CloseBeforeTokens, "app-password"},
      {"edit, reopened before the tokens came", true, End::ReopenBeforeTokens, "app-password"},
      {"edit, the window closed with the sheet open", true, End::WindowClosed, "app-password"},
      {"edit, the sheet closed, the tokens written, the window closed before their answer", true,
       End::WindowClosedAfterTheSheet, "app-password"},
      {"edit, the account removed before the tokens came", true, End::RemovedBeforeTokens,
       std::nullopt},
      {"edit, saved with a new password before the tokens came", true,
       End::SavedWithANewPasswordBeforeTokens, "new-password"},
      {"edit, saved", true, End::Save, tokens},
      {"edit, closed, signed in again and saved", true, End::AgainAndSave, tokens},
      {"add, closed after the tokens came", false, End::CloseAfterTokens, std::nullopt},
      {"add, closed before the tokens came", false, End::CloseBeforeTokens, std::nullopt},
      {"add, saved", false, End::Save, tokens},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sheet f(c.edit ? accounts_of({account(address, "app-password")}) : accounts_of({}));
    // Writes the starting accounts to the scratch store, so an edited account's password is
    // already in the vault before sign-in.
    f.state.write([&](MailState& s) {
      s.change_accounts([&](AccountList& list) {
        ASSERT_TRUE(persist_accounts(SampleMode{f.dir.path()}, list));
      });
    });
    // Opens for edit (index 0) or add, switches to OAuth and starts a sign-in; returns the request
    // id, or an empty id when nothing was sent.
    const auto sign_in = [&] {
      f.sheet.open(c.edit ? std::optional<std::size_t>(0) : std::nullopt);
      if (!c.edit) f.fill_valid_form(address);
      f.sheet.discover_provider(false);
      f.sheet.set_auth(AccountAuth::OAuth);
      f.sent.clear();
      f.sheet.start_oauth_sign_in();
      EXPECT_EQ(f.sent_kinds(), std::vector<CommandKind>{CommandKind::OAuthSignIn});
      return f.sent.empty() ? base::Uuid{} : f.sent.front().request();
    };
    // What the engine does once the browser step succeeded.
    const auto tokens_come = [&](const base::Uuid& request, SetupSheet& sheet) {
      auto vault = zelk_identity::SecretVault::open_in(f.dir.path());
      vault.put(address, tokens);
      ASSERT_TRUE(vault.try_save());
      // Ending with no error reports the sign-in for that request as successful.
      sheet.sign_in_ended(request, std::nullopt);
    };
    // Saves the current form as already verified, without background verification.
    const auto save = [&] {
      f.sheet.save_account(f.sheet.config(), validate::ValidationOutcome::ok());
      EXPECT_FALSE(f.sheet.is_open());
    };

    const bool window_closes =
        c.end == End::WindowClosed || c.end == End::WindowClosedAfterTheSheet;
    // These cases use a second sheet on the same state and directory; destroying it must leave the
    // vault as it was before its sign-in.
    if (window_closes) {
      // The application holds its sheet until the window goes.
      auto held = std::make_unique<SetupSheet>(f.services({}));
      held->open(0);
      held->set_auth(AccountAuth::OAuth);
      held->start_oauth_sign_in();
      ASSERT_EQ(f.sent.size(), 1u);
      if (c.end == End::WindowClosed) {
        tokens_come(f.sent.front().request(), *held);
      } else {
        // The engine wrote the tokens and stopped before the window read its answer.
        held->close();
        auto vault = zelk_identity::SecretVault::open_in(f.dir.path());
        vault.put(address, tokens);
        ASSERT_TRUE(vault.try_save());
      }
      held.reset();
    }
    // The window cases never sign in on f.sheet, so there is no request id for it.
    const base::Uuid request = window_closes ? base::Uuid{} : sign_in();
    switch (c.end) {
      case End::CloseAfterTokens:
        tokens_come(request, f.sheet);
        f.sheet.close();
        break;
      case End::CloseBeforeTokens:
        f.sheet.close();
        tokens_come(request, f.sheet);
        break;
      case End::ReopenBeforeTokens:
        // Reopening the same account before the tokens arrive does not count as a save.
        f.sheet.open(c.edit ? std::optional<std::size_t>(0) : std::nullopt);
        tokens_come(request, f.sheet);
        break;
      case End::WindowClosed:
      case End::WindowClosedAfterTheSheet:
        break;
      // A new password saved first must not be replaced by tokens that arrive later.
      case End::SavedWithANewPasswordBeforeTokens:
        f.sheet.close();
        f.sheet.open(0);
        f.sheet.set_auth(AccountAuth::Password);
        f.sheet.set_field_text(kPassword, "new-password");
        save();
        tokens_come(request, f.sheet);
        break;
      case End::RemovedBeforeTokens:
        // Removal deletes the password, and tokens that arrive later must not bring a secret back.
        f.sheet.remove_account();
        tokens_come(request, f.sheet);
        break;
      case End::Save:
        tokens_come(request, f.sheet);
        save();
        break;
      case End::AgainAndSave: {
        f.sheet.close();
        // A second sign-in is saved, then the first request's tokens arrive after the save.
        const base::Uuid again = sign_in();
        tokens_come(again, f.sheet);
        save();
        tokens_come(request, f.sheet);
        break;
      }
    }
    const auto vault = zelk_identity::SecretVault::open_in(f.dir.path());
    const auto secret = vault.get(address);
    // Compares the secret's text, or its absence, with what the case expects to be kept.
    EXPECT_EQ(secret ? std::optional(secret->text) : std::nullopt, c.kept);
  }
}

// ---- Saving and removing ----

TEST(SetupSave, ANewAccountBecomesCurrentUnderItsAddressAndSyncs) {
  Sheet f(accounts_of({account("first@example.test")}));
  f.sheet.open(std::nullopt);
  f.fill_valid_form("new@corp.test");
  // An ok outcome counts as a passed verification, so the account is saved at once.
  f.sheet.save_account(f.sheet.config(), validate::ValidationOutcome::ok());
  EXPECT_EQ(f.account_ids(), (std::vector<std::string>{"first@example.test", "new@corp.test"}));
  EXPECT_EQ(f.active_id(), "new@corp.test");
  EXPECT_EQ(f.saved_active, std::optional<std::string>("new@corp.test"));
  EXPECT_EQ(f.status_line(), "Account saved");
  EXPECT_FALSE(f.sheet.is_open());
  // The new account connects and its refresh is sent right away.
  EXPECT_EQ(f.sent_kinds(), (std::vector<CommandKind>{CommandKind::Connect, CommandKind::Refresh}));
  EXPECT_EQ(f.stored_ids(), (std::vector<std::string>{"first@example.test", "new@corp.test"}));
  auto vault = zelk_identity::SecretVault::open_in(f.dir.path());
  ASSERT_TRUE(vault.get("new@corp.test"));
  EXPECT_EQ(vault.get("new@corp.test")->text, "pass-word");
}

TEST(SetupSave, FailedOutcomesStayOnTheSheetAndSaveNothing) {
  Sheet f(accounts_of({}));
  f.sheet.open(std::nullopt);
  f.fill_valid_form();
  // The failure message goes to both the form and the status line, and nothing else changes.
  f.sheet.save_account(f.sheet.config(),
                       validate::ValidationOutcome::failed("IMAP login failed: bad password"));
  EXPECT_TRUE(f.sheet.is_open());
  EXPECT_EQ(f.sheet.status(), "IMAP login failed: bad password");
  EXPECT_EQ(f.status_line(), "IMAP login failed: bad password");
  EXPECT_TRUE(f.account_ids().empty());
  EXPECT_TRUE(f.stored_ids().empty());
  EXPECT_TRUE(f.sent.empty());
}

TEST(SetupSave, AnAddedAccountNeverTakesThePlaceOfOneWithTheSameAddress) {
  Sheet f(accounts_of({account("robin@corp.test", "first-secret")}));
  // Persisted so the existing password is in the vault to check afterwards.
  f.state.write([&](MailState& s) {
    s.change_accounts(
        [&](AccountList& list) { ASSERT_TRUE(persist_accounts(SampleMode{f.dir.path()}, list)); });
  });
  const std::string taken = "robin@corp.test is already set up; change it with the gear beside it";
  f.sheet.open(std::nullopt);
  f.fill_valid_form("robin@corp.test");
  f.sheet.set_field_text(kImapHost, "imap.elsewhere.test");
  // An address that is already set up is refused before verification starts.
  f.sheet.save_and_verify_account();
  EXPECT_FALSE(f.sheet.verification_running()) << "no password goes to the other server";
  EXPECT_EQ(f.sheet.status(), taken);
  // An outcome that arrives anyway saves nothing either.
  f.sheet.save_account(f.sheet.config(), validate::ValidationOutcome::ok());
  EXPECT_TRUE(f.sheet.is_open());
  EXPECT_EQ(f.status_line(), taken);
  EXPECT_TRUE(f.sent.empty());
  // The existing account keeps its original IMAP host.
  const StoredConfig kept = f.state.read([](const MailState& s) { return s.current_account(); });
  EXPECT_EQ(kept.imap_host, "imap.example.test");
  auto vault = zelk_identity::SecretVault::open_in(f.dir.path());
  ASSERT_TRUE(vault.get("robin@corp.test"));
  EXPECT_EQ(vault.get("robin@corp.test")->text, "first-secret");

  // Nor does a sign-in start for it: its tokens would be kept where the password is.
  test_support::ScopedEnv client{"ZELK_MAIL_GOOGLE_CLIENT_ID", "client-1"};
  Sheet g(accounts_of({account("sam@gmail.com", "app-password")}));
  g.sheet.open(std::nullopt);
  g.sheet.set_field_text(kEmail, "sam@gmail.com");
  g.sheet.discover_provider(false);
  g.sheet.start_oauth_sign_in();
  EXPECT_TRUE(g.sent.empty());
  EXPECT_EQ(g.sheet.status(), "sam@gmail.com is already set up; change it with the gear beside it");

  // Editing the account itself still saves under its address.
  f.sheet.open(0);
  f.sheet.set_field_text(kImapHost, "imap.elsewhere.test");
  f.sheet.save_account(f.sheet.config(), validate::ValidationOutcome::ok());
  EXPECT_FALSE(f.sheet.is_open());
  EXPECT_EQ(f.account_ids(), std::vector<std::string>{"robin@corp.test"});
}

// The address keys the account, its password and its sign-in tokens: spaces pasted around it
// neither make a second account of the same mailbox nor become part of its key.
TEST(SetupSave, SpacesAroundTheAddressAreNotPartOfIt) {
  Sheet f(accounts_of({}));
  f.sheet.open(std::nullopt);
  // The leading space and tab are trimmed by the time config() reports the address.
  f.fill_valid_form(" robin@corp.test\t");
  EXPECT_EQ(f.sheet.config().email, "robin@corp.test");
  f.sheet.save_account(f.sheet.config(), validate::ValidationOutcome::ok());
  EXPECT_EQ(f.account_ids(), std::vector<std::string>{"robin@corp.test"});
  EXPECT_EQ(f.stored_ids(), std::vector<std::string>{"robin@corp.test"});

  f.sheet.open(std::nullopt);
  // A trailing space still matches the saved address, so it is refused as a duplicate.
  f.fill_valid_form("robin@corp.test ");
  f.sheet.save_and_verify_account();
  EXPECT_FALSE(f.sheet.verification_running());
  EXPECT_EQ(f.sheet.status(),
            "robin@corp.test is already set up; change it with the gear beside it");
  EXPECT_EQ(f.account_ids(), std::vector<std::string>{"robin@corp.test"});
}

TEST(SetupSave, EditingAnAddressRenamesTheAccountInPlaceAndMovesItsPassword) {
  Sheet f(accounts_of({account("old@corp.test", "old-secret"), account("other@corp.test")}));
  // Both accounts are in the store, as they are after a load.
  f.state.write([&](MailState& s) {
    s.change_accounts(
        [&](AccountList& list) { ASSERT_TRUE(persist_accounts(SampleMode{f.dir.path()}, list)); });
  });
  f.sheet.open(0);
  f.sheet.set_field_text(kEmail, "new@corp.test");
  f.sheet.save_account(f.sheet.config(), validate::ValidationOutcome::ok());
  // The renamed account keeps its place at the front of the list and becomes the active one.
  EXPECT_EQ(f.account_ids(), (std::vector<std::string>{"new@corp.test", "other@corp.test"}));
  EXPECT_EQ(f.active_id(), "new@corp.test");
  std::vector<std::string> stored = f.stored_ids();
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, (std::vector<std::string>{"new@corp.test", "other@corp.test"}));
  auto vault = zelk_identity::SecretVault::open_in(f.dir.path());
  EXPECT_FALSE(vault.get("old@corp.test")) << "the old record's password is gone";
  ASSERT_TRUE(vault.get("new@corp.test"));
  EXPECT_EQ(vault.get("new@corp.test")->text, "old-secret");

  // Renaming onto another account's address would drop that account, its settings and its
  // password without a word: it is refused as adding that address is, and nothing is verified.
  f.sheet.open(0);
  f.sheet.set_field_text(kEmail, "other@corp.test");
  f.sheet.save_and_verify_account();
  EXPECT_FALSE(f.sheet.verification_running());
  // Even an ok outcome arriving anyway is refused.
  f.sheet.save_account(f.sheet.config(), validate::ValidationOutcome::ok());
  EXPECT_TRUE(f.sheet.is_open());
  EXPECT_EQ(f.sheet.status(),
            "other@corp.test is already set up; change it with the gear beside it");
  EXPECT_EQ(f.account_ids(), (std::vector<std::string>{"new@corp.test", "other@corp.test"}));
  stored = f.stored_ids();
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, (std::vector<std::string>{"new@corp.test", "other@corp.test"}));
  ASSERT_TRUE(zelk_identity::SecretVault::open_in(f.dir.path()).get("other@corp.test"));
  EXPECT_EQ(zelk_identity::SecretVault::open_in(f.dir.path()).get("other@corp.test")->text,
            "pass-word");
}

TEST(SetupRemove, TheAccountLeftCurrentSyncsAtOnceAndRemovingTheLastSendsNothing) {
  Sheet f(accounts_of({account("a@corp.test"), account("b@corp.test")}));
  // The second account is active and removed, so the first becomes current and gets a Connect and
  // an Inbox Refresh.
  f.state.write([&](MailState& s) { s.set_active_account(1); });
  f.sheet.open(1);
  f.sheet.remove_account();
  EXPECT_EQ(f.account_ids(), std::vector<std::string>{"a@corp.test"});
  EXPECT_EQ(f.active_id(), "a@corp.test");
  EXPECT_EQ(f.status_line(), "Account removed");
  EXPECT_EQ(f.removed, std::vector<bool>{true});
  EXPECT_FALSE(f.sheet.is_open());
  ASSERT_EQ(f.sent_kinds(), (std::vector<CommandKind>{CommandKind::Connect, CommandKind::Refresh}));
  // Index 1 holds the Refresh, as the kinds check above confirmed.
  const auto& refresh = std::get<EngineCommand::Refresh>(f.sent[1].value);
  EXPECT_EQ(refresh.account.email, "a@corp.test");
  EXPECT_EQ(refresh.folder, FolderRole::Inbox);

  f.sent.clear();
  // Removing the last account sends nothing and reports an empty active id through accounts_saved.
  f.sheet.open(0);
  f.sheet.remove_account();
  EXPECT_TRUE(f.account_ids().empty());
  EXPECT_EQ(f.active_id(), std::nullopt);
  ASSERT_TRUE(f.saved_active.has_value());
  EXPECT_EQ(*f.saved_active, std::nullopt);
  EXPECT_TRUE(f.sent.empty());
  EXPECT_EQ(f.removed, (std::vector<bool>{true, true}));

  f.sheet.open(std::nullopt);
  // Add mode lays out no Remove, so that action goes unhandled.
  EXPECT_FALSE(f.sheet.perform_action("remove", Invocation::Activate)) << "adding has no Remove";
}

// ---- Background verification ----

TEST(SetupVerification, AFailureReachesTheFormAndAChangedFormIsNotSaved) {
  Sheet f(accounts_of({}));
  f.sheet.open(std::nullopt);
  f.fill_valid_form();
  // Verification runs in the background, and the refusing TLS config makes the IMAP login fail.
  f.sheet.save_and_verify_account();
  ASSERT_TRUE(f.sheet.verification_running());
  f.sheet.save_and_verify_account();  // a second press starts nothing more
  wait_until([&] {
    // Polled so the finished result is collected and the sheet leaves the running state.
    f.sheet.take_verification_result();
    return !f.sheet.verification_running();
  });
  ASSERT_TRUE(f.sheet.status());
  EXPECT_TRUE(f.sheet.status()->starts_with("IMAP login failed: ")) << *f.sheet.status();
  EXPECT_TRUE(f.sheet.is_open());
  EXPECT_TRUE(f.stored_ids().empty());

  // Editing a field while verification runs makes its result stale: the sheet asks for a new check
  // instead of saving.
  f.sheet.save_and_verify_account();
  ASSERT_TRUE(f.sheet.verification_running());
  f.sheet.set_field_text(kSmtpHost, "smtp2.corp.test");
  wait_until([&] {
    f.sheet.take_verification_result();
    return !f.sheet.verification_running();
  });
  EXPECT_EQ(f.sheet.status(), "Account settings changed; verify them again before saving");

  // Closing with a verification running cancels it.
  f.sheet.save_and_verify_account();
  f.sheet.close();
  EXPECT_FALSE(f.sheet.verification_running()) << "closing drops the verification";
}

// ---- Input and semantic actions ----

TEST(SetupInput, KeysScrollAndClicksActOnTheLaidOutRows) {
  Sheet f(accounts_of({account("a@corp.test")}));
  f.sheet.set_viewport({0, 0, 1100, 448});
  f.sheet.open(0);
  // Shift+Tab moves focus back one field, from the email field to Name.
  f.press(key(zelk_ui::NamedKey::Tab), {.shift = true});
  EXPECT_EQ(f.sheet.focus(), kName);
  for (const auto named : {zelk_ui::NamedKey::F5, zelk_ui::NamedKey::ArrowDown}) {
    f.press(key(named));
    EXPECT_EQ(f.last_input, SetupInput::Consumed) << "keys never reach the list behind";
  }
  f.sheet.set_auth(AccountAuth::OAuth);
  f.sheet.layout_setup(std::nullopt);
  f.press(key(zelk_ui::NamedKey::Delete));
  EXPECT_EQ(f.last_input, SetupInput::Consumed) << "not even without a focused field";
  f.sheet.set_auth(AccountAuth::Password);
  f.sheet.layout_setup(kName);

  // Negative deltas scroll toward the form's end: -100 lines clamps at 104, then +30 px moves back
  // to 74.
  f.press(zelk_ui::Scroll{zelk_ui::LineDelta{0, -100}});
  EXPECT_EQ(f.last_input, SetupInput::Consumed);
  EXPECT_DOUBLE_EQ(f.sheet.scroll(), 104) << "scrolling clamps to the largest offset";
  f.press(zelk_ui::Scroll{zelk_ui::PixelDelta{0, 30}});
  EXPECT_DOUBLE_EQ(f.sheet.scroll(), 74);

  // Clicking the IMAP TLS switch turns TLS off, and the port follows to 143.
  const SetupRow* tls = f.row(SetupRowKind::ImapTls);
  ASSERT_NE(tls, nullptr);
  f.click_at(tls->rect.center());
  EXPECT_FALSE(f.sheet.imap_tls());
  EXPECT_EQ(f.sheet.field_text(kImapPort), "143");

  // Enter on the last field attempts a save, and the invalid address is caught by the form check.
  f.sheet.layout_setup(kSmtpPort);
  f.sheet.set_field_text(kEmail, "no-at-sign");
  f.press(key(zelk_ui::NamedKey::Enter));
  EXPECT_EQ(f.sheet.status(), "Enter a valid email address") << "Enter on the last field saves";

  // In the full-height viewport there is nothing to scroll, yet the scroll event is still
  // consumed.
  f.sheet.set_viewport(kWindow);
  f.press(zelk_ui::Scroll{zelk_ui::LineDelta{0, 3}});
  EXPECT_EQ(f.last_input, SetupInput::Consumed) << "the panes behind never scroll";
  EXPECT_DOUBLE_EQ(f.sheet.scroll(), 0);

  const Rect card = f.sheet.card_rect();
  f.click_at({card.x0 + 5, card.y0 + 5});
  EXPECT_TRUE(f.sheet.is_open()) << "a press inside the card on no control does nothing";
  // A button other than the primary is not handled and passes on.
  f.press(zelk_ui::PointerButton{zelk_ui::PointerButtonKind::Other});
  EXPECT_EQ(f.last_input, SetupInput::PassedOn);
  f.click_at({card.x0 - 5, card.y0 - 5});
  EXPECT_FALSE(f.sheet.is_open()) << "a press outside the card closes the sheet";
}

// A fast typist clicks into a field to mend it and types at once: what is typed goes where the
// press was, never where the caret was left.
TEST(SetupInput, APressInAFieldPutsTheCaretUnderThePointerAndADragSelects) {
  Sheet f(accounts_of({account("a@corp.test")}));
  f.sheet.open(0);
  zelk_ui::TestTextRenderer text;
  const zelk_ui::Theme theme = zelk_ui::Theme::dark();
  zelk_ui::RecordingScene scene;
  zelk_ui::DrawContext cx;
  // Measuring and painting lay out the rows, so hit-testing uses current positions.
  const auto paint = [&] {
    f.sheet.measure(text, theme);
    f.sheet.paint(scene, zelk_ui::Affine::identity(), text, theme, cx, {});
  };
  paint();
  const auto row = f.sheet.field_row_rect(kImapHost);
  ASSERT_TRUE(row);
  // The test renderer advances 7 px a character at 14 px; a framed field's text starts 10 px in.
  const auto at = [&](std::size_t chars) {
    // The extra pixel lands just past the boundary after chars characters, so a press there puts
    // the caret at that index.
    return zelk_ui::Point{row->x0 + 10 + static_cast<double>(chars) * 7 + 1, row->center().y};
  };
  const auto move = [&](zelk_ui::Point p) {
    f.state.write([&](MailState& s) { s.pointer = p; });
    f.press(zelk_ui::PointerMove{p});
  };
  const zelk_ui::PointerButton release{zelk_ui::PointerButtonKind::Primary,
                                       zelk_ui::ButtonState::Released};

  // The move comes first so the sheet knows where the following press is.
  move(at(4));
  f.click_at(at(4));
  f.press(release);
  EXPECT_EQ(f.sheet.focus(), kImapHost);
  f.press(text_key("X"));
  EXPECT_EQ(f.sheet.field_text(kImapHost), "imapX.example.test") << "typed where it was pressed";

  // Repaints after the edit so text positions match the new content.
  paint();
  move(at(5));
  // Press at 5, drag to 13 and release: ".example" in "imapX.example.test" is selected, and typing
  // replaces it.
  f.click_at(at(5));
  move(at(13));
  f.press(release);
  move(at(16));  // a move after the release selects nothing more
  f.press(text_key("Y"));
  EXPECT_EQ(f.sheet.field_text(kImapHost), "imapXY.test") << "a drag selects what typing replaces";

  paint();
  // Two clicks, at 0 and then at 4, leave the caret at 4, so Backspace deletes the character
  // before it.
  move(at(0));
  f.click_at(at(0));
  f.press(release);
  move(at(4));
  f.click_at(at(4));
  f.press(release);
  f.press(key(zelk_ui::NamedKey::Backspace));
  EXPECT_EQ(f.sheet.field_text(kImapHost), "imaXY.test") << "a second press moves the caret again";
}

TEST(SetupInput, SemanticActionsCheckTheirInvocationAndTheForm) {
  struct Case {
    const char* name;
    std::string operation;
    std::variant<Invocation, SetValue> kind;
    bool handled;
  };
  Sheet f(accounts_of({account("a@corp.test")}));
  f.sheet.open(0);
  // The cases run in order on one sheet, so the OAuth switch governs the password cases that
  // follow it.
  const Case cases[] = {
      {"focus a field", "field:4", Invocation::Focus, true},
      {"field index past the form", "field:8", Invocation::Focus, false},
      {"field index that is no number", "field:x", Invocation::Focus, false},
      {"expand is no field invocation", "field:2", Invocation::Expand, false},
      {"set the username", "field:2", SetValue{"sam"}, true},
      {"a text longer than any setting", "field:2", SetValue{std::string(4097, 'a')}, false},
      {"save only activates", "save", Invocation::Toggle, false},
      {"unknown operation", "frobnicate", Invocation::Activate, false},
      {"switch to OAuth", "auth-oauth", Invocation::Toggle, true},
      {"password refused under OAuth", "field:3", SetValue{"secret"}, false},
      {"back to password", "auth-password", Invocation::Activate, true},
      {"password accepted again", "field:3", SetValue{"secret"}, true},
      {"TLS off", "imap-tls", Invocation::Activate, true},
      {"TLS on again", "imap-tls", Invocation::Toggle, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.sheet.perform_action(c.operation, c.kind), c.handled) << c.name;
  }
  // The end state: focus from field:4, the username and password set, and TLS toggled off and back
  // on, which restores port 993.
  EXPECT_EQ(f.sheet.focus(), kImapHost);
  EXPECT_EQ(f.sheet.field_text(kUser), "sam");
  EXPECT_EQ(f.sheet.config().password, "secret");
  EXPECT_TRUE(f.sheet.imap_tls());
  EXPECT_EQ(f.sheet.field_text(kImapPort), "993");

  // Cancel closes the sheet, and actions on a closed sheet are refused.
  EXPECT_TRUE(f.sheet.perform_action("cancel", Invocation::Activate));
  EXPECT_FALSE(f.sheet.perform_action("field:1", Invocation::Focus)) << "the sheet is closed";
}

// ---- Accessibility and painting ----

const zelk_ui::AccessNode* child_with_id(const zelk_ui::AccessNode& node, std::string_view id) {
  return node.find(id);
}

TEST(SetupAccess, TheDialogDescribesEveryControlAndNeverThePassword) {
  Sheet f(accounts_of({account("a@corp.test", "hunter2-secret")}));
  f.sheet.open(0);
  zelk_ui::AccessNode dialog = f.sheet.accessibility();
  EXPECT_EQ(dialog.role(), zelk_ui::AccessRole::Dialog);
  EXPECT_EQ(dialog.label(), "Mail account setup");
  EXPECT_TRUE(dialog.states().modal);
  std::size_t text_fields = 0;
  for (const auto& child : dialog.children()) {
    if (child.role() == zelk_ui::AccessRole::TextField) ++text_fields;
  }
  // Eight text fields under password sign-in, one per form field.
  EXPECT_EQ(text_fields, 8u);
  const auto* password = child_with_id(dialog, "mail.setup:field:3");
  ASSERT_NE(password, nullptr);
  // The password field is marked protected and exposes no value.
  EXPECT_TRUE(password->states().protected_value);
  EXPECT_EQ(password->value(), std::nullopt);
  const auto* email = child_with_id(dialog, "mail.setup:field:1");
  ASSERT_NE(email, nullptr);
  EXPECT_EQ(email->value(), "a@corp.test");
  EXPECT_TRUE(email->states().focused);
  EXPECT_TRUE(email->bounds());
  EXPECT_NE(child_with_id(dialog, "mail.setup:remove"), nullptr);
  EXPECT_EQ(child_with_id(dialog, "mail.setup:imap-tls")->states().checked, zelk_ui::Tristate::Yes);
  EXPECT_EQ(zelk_ui::access_tree_json(dialog).find("hunter2"), std::string::npos);

  // OAuth removes the password field; a status set on the sheet becomes the dialog's last child,
  // with the Status role.
  f.sheet.perform_action("auth-oauth", Invocation::Activate);
  f.sheet.set_status("Couldn’t connect");
  dialog = f.sheet.accessibility();
  text_fields = 0;
  for (const auto& child : dialog.children()) {
    if (child.role() == zelk_ui::AccessRole::TextField) ++text_fields;
  }
  EXPECT_EQ(text_fields, 7u);
  EXPECT_NE(child_with_id(dialog, "mail.setup:oauth-sign-in"), nullptr);
  EXPECT_EQ(dialog.children().back().role(), zelk_ui::AccessRole::Status);
  EXPECT_EQ(dialog.children().back().label(), "Couldn’t connect");
}

TEST(SetupPaint, ProblemsPaintInDangerAndThePasswordAsBullets) {
  Sheet f(accounts_of({}));
  f.sheet.open(std::nullopt);
  f.sheet.set_field_text(kPassword, "hunter2-secret");
  f.sheet.set_field_text(kEmail, "no-at-sign");
  f.sheet.set_field_text(kUser, "sam");
  zelk_ui::TestTextRenderer text;
  const zelk_ui::Theme theme = zelk_ui::Theme::dark();
  zelk_ui::RecordingScene scene;
  zelk_ui::DrawContext cx;
  f.sheet.measure(text, theme);
  f.sheet.paint(scene, zelk_ui::Affine::identity(), text, theme, cx, {});
  // Painting leaves no layer open.
  EXPECT_EQ(scene.open_layers(), 0);
  const auto* email_label = scene.find_text("Email");
  const auto* user_label = scene.find_text("Username");
  ASSERT_NE(email_label, nullptr);
  ASSERT_NE(user_label, nullptr);
  // The invalid address's label is painted in the danger colour, while the valid username keeps
  // the tertiary colour.
  EXPECT_EQ(email_label->text.color, theme.danger);
  EXPECT_EQ(user_label->text.color, theme.text_tertiary);
  EXPECT_NE(scene.find_text("Add a mail account"), nullptr);
  EXPECT_NE(scene.find_text("Save & verify"), nullptr);
  EXPECT_EQ(scene.find_text("Remove"), nullptr);
  const auto texts = scene.texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Port"), 1) << "only the IMAP port is labelled";
  // No painted text contains any part of the password.
  for (const std::string& t : scene.texts()) {
    EXPECT_EQ(t.find("hunter2"), std::string::npos) << t;
  }

  // Repainting after a status is set draws it in the danger colour.
  f.sheet.set_status("Couldn’t connect to IMAP.");
  scene.clear();
  f.sheet.paint(scene, zelk_ui::Affine::identity(), text, theme, cx, {});
  const auto* status = scene.find_text("Couldn’t connect to IMAP.");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->text.color, theme.danger);
}

// "Port must be 1-65535" under the form; the row's label says which of the two ports it means.
TEST(SetupPaint, ARefusedPortMarksItsServerRow) {
  struct Case {
    const char* imap_port;
    const char* smtp_port;
    bool incoming;
    bool outgoing;
  };
  // Each port is checked on its own: a bad IMAP port marks Incoming, a bad SMTP port marks
  // Outgoing, and two bad ports mark both.
  const Case cases[] = {{"993", "465", false, false},
                        {"99999", "465", true, false},
                        {"993", "abc", false, true},
                        {"0", "", true, true}};
  Sheet f(accounts_of({}));
  f.sheet.open(std::nullopt);
  f.fill_valid_form();
  zelk_ui::TestTextRenderer text;
  const zelk_ui::Theme theme = zelk_ui::Theme::dark();
  zelk_ui::DrawContext cx;
  for (const Case& c : cases) {
    f.sheet.set_field_text(kImapPort, c.imap_port);
    f.sheet.set_field_text(kSmtpPort, c.smtp_port);
    zelk_ui::RecordingScene scene;
    // Measured again each round, since paint positions depend on the current metrics.
    f.sheet.measure(text, theme);
    f.sheet.paint(scene, zelk_ui::Affine::identity(), text, theme, cx, {});
    const auto* incoming = scene.find_text("Incoming");
    const auto* outgoing = scene.find_text("Outgoing");
    ASSERT_NE(incoming, nullptr);
    ASSERT_NE(outgoing, nullptr);
    EXPECT_EQ(incoming->text.color == theme.danger, c.incoming) << c.imap_port;
    EXPECT_EQ(outgoing->text.color == theme.danger, c.outgoing) << c.smtp_port;
  }
}

TEST(SetupPaint, TheOAuthNoteKeepsClearOfTheButtonThePortLabelAndTheServerRows) {
  struct Case {
    const char* name;
    Rect window;
  };
  const Case cases[] = {
      {"narrow window", {0, 0, 560, 860}},
      {"wide window", kWindow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sheet f(accounts_of({}));
    f.sheet.set_viewport(c.window);
    f.sheet.open(std::nullopt);
    ASSERT_TRUE(f.sheet.perform_action("auth-oauth", Invocation::Activate));
    zelk_ui::TestTextRenderer text;
    const zelk_ui::Theme theme = zelk_ui::Theme::dark();
    zelk_ui::RecordingScene scene;
    zelk_ui::DrawContext cx;
    f.sheet.measure(text, theme);
    f.sheet.paint(scene, zelk_ui::Affine::identity(), text, theme, cx, {});

    // Measures the recorded run at its own size and wrap width to get the rectangle the text
    // occupies from its origin.
    const auto box = [&](const zelk_ui::RecordedOp* op) {
      const auto& run = op->text;
      const auto size = text.measure(run.plain_text(), run.size, run.wrap_width);
      return Rect{run.origin.x, run.origin.y, run.origin.x + size.width,
                  run.origin.y + size.height};
    };
    const auto* note = scene.find_text(f.sheet.oauth_note());
    const auto* port = scene.find_text("Port");
    ASSERT_NE(note, nullptr);
    ASSERT_NE(port, nullptr);
    const Rect note_box = box(note);
    const SetupRow* sign_in = f.row(SetupRowKind::OAuthSignIn);
    ASSERT_NE(sign_in, nullptr);
    const auto imap_host = f.sheet.field_row_rect(kImapHost);
    const auto imap_port = f.sheet.field_row_rect(kImapPort);
    ASSERT_TRUE(imap_host && imap_port);
    // The note must not overlap the button, the Port label or either IMAP field, in both window
    // widths.
    for (const auto& [what, other] :
         {std::pair{"the sign-in button", sign_in->rect}, std::pair{"the Port label", box(port)},
          std::pair{"the IMAP host", *imap_host}, std::pair{"the IMAP port", *imap_port}}) {
      EXPECT_TRUE(note_box.intersect(other).is_empty()) << "the note overlaps " << what;
    }
    EXPECT_LE(note_box.x1, f.sheet.card_rect().x1 - 26) << "the note stays inside the card";
  }
}

}  // namespace
}  // namespace mail::app
