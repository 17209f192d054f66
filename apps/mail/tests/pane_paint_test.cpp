// What the panes paint: list rows with their dates and counts, empty states, sidebar badges, the
// reader's conversation, chips, preview pill, safe text card and the HTML body's engine commands.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <mutex>
#include <sstream>

#include "draw/avatar.hpp"
#include "draw/text_helpers.hpp"
#include "html_reader/html_document.hpp"
#include "pane/text_memo.hpp"
#include "pane_fixture.hpp"
#include "records/folder_role.hpp"
#include "state_fixture.hpp"
#include "ui/byte_format.hpp"
#include "ui/icons.hpp"
#include "ui/services/image_store.hpp"
#include "ui/widgets/web_view_engine.hpp"

namespace {

using namespace pane_fixture;
namespace target = mail::pane::target;
using mail::FolderRole;
using mail::MailState;
using zelk_ui::RecordedOp;

// True when the recorded scene holds a text run that find_text matches; find_text answers null
// when none does.
bool has_text(const zelk_ui::RecordingScene& scene, std::string_view text) {
  return scene.find_text(text) != nullptr;
}

// Paints the list pane with the default fixture state and looks for the folder title, a sender, a
// subject and the thread count.
TEST(ListPaint, RowsShowSenderDateSubjectAndTheConversationCount) {
  Panes p;
  const auto scene = p.paint(p.list);
  EXPECT_TRUE(has_text(scene, "Inbox"));
  EXPECT_TRUE(has_text(scene, "Ines Achterberg"));
  EXPECT_TRUE(has_text(scene, "Spatial index rollout plan"));
  EXPECT_TRUE(has_text(scene, "3")) << "the thread's count pill";
  // The coffee note is 3 minutes old: today, as a time of day.
  const auto texts = scene.texts();
  // A time of day shows as five characters with a colon at index 2, as in "09:41", so any such
  // text proves the note was dated as today.
  EXPECT_TRUE(std::ranges::any_of(
      texts, [](const std::string& t) { return t.size() == 5 && t[2] == ':'; }));
  EXPECT_TRUE(has_text(scene, "Yesterday")) << "the patch review is 26 hours old";
}

// Each case sets a search query, a folder and a sync history, then checks the empty-state title,
// the optional body and what the list's accessibility description says.
TEST(ListPaint, AnEmptyListSaysWhy) {
  constexpr std::string_view kRefused = "fetch: connection refused — check the host and port";
  // None leaves folder_loads untouched; Failed records only a failure; LoadedThenFailed records a
  // successful load before the failure, so the folder counts as known.
  enum class Sync : std::uint8_t { None, Failed, LoadedThenFailed };
  struct Case {
    const char* name;
    MailState state;
    std::string query;
    FolderRole folder;
    std::string title;
    Sync sync = Sync::None;
    std::string body = {};
  };
  // Cases cover: no account, an empty store, a query with no hits, an empty folder, failures
  // before any load, a failure after a load, and a query over a folder that never loaded; the
  // search message wins over the failure in that last case.
  std::vector<Case> cases;
  cases.push_back(
      {"no account", state_fixture::state_of({}, ""), "", FolderRole::Inbox, "Connect your email"});
  cases.push_back({"nothing loaded, even while searching", state_fixture::state_of({}), "x",
                   FolderRole::Inbox, "Your inbox is ready"});
  cases.push_back({"search without hits", mail::sample::sample_mail_state(nullptr), "zzzz",
                   FolderRole::Inbox, "No matching messages"});
  cases.push_back({"empty folder", mail::sample::sample_mail_state(nullptr), "", FolderRole::Drafts,
                   "No messages in this folder"});
  // A folder that never loaded is not known to be empty: the list says why it is not shown.
  cases.push_back({"server unreachable before anything loaded", state_fixture::state_of({}), "",
                   FolderRole::Inbox, "Couldn’t load Inbox", Sync::Failed, std::string(kRefused)});
  cases.push_back({"another folder never loaded", mail::sample::sample_mail_state(nullptr), "",
                   FolderRole::Drafts, "Couldn’t load Drafts", Sync::Failed,
                   std::string(kRefused)});
  cases.push_back({"a folder that loaded once is empty", mail::sample::sample_mail_state(nullptr),
                   "", FolderRole::Drafts, "No messages in this folder", Sync::LoadedThenFailed});
  cases.push_back({"a search over a folder that never loaded",
                   mail::sample::sample_mail_state(nullptr), "zzzz", FolderRole::Inbox,
                   "No matching messages", Sync::Failed});
  for (Case& c : cases) {
    // The query and folder are written into the state before the panes are built, so the first
    // paint already sees them.
    c.state.search_query = c.query;
    c.state.folder = c.folder;
    // The order matters: a load recorded after the failure would not model a folder that loaded
    // once and then failed.
    if (c.sync == Sync::LoadedThenFailed) c.state.folder_loads.loaded(c.folder);
    if (c.sync != Sync::None) c.state.folder_loads.failed(c.folder, std::string(kRefused));
    Panes p(std::move(c.state));
    const auto scene = p.paint(p.list);
    EXPECT_TRUE(has_text(scene, c.title)) << c.name;
    if (!c.body.empty()) {
      EXPECT_TRUE(has_text(scene, c.body)) << c.name;
    }
    // A missing description is read as empty, which makes both starts_with checks below false
    // rather than crashing.
    const std::string said = p.list.accessibility()->description().value_or("");
    // The description starts with "Couldn’t load" exactly when the painted title does; the other
    // empty states must not claim a load failure.
    EXPECT_EQ(said.starts_with("Couldn’t load"), c.title.starts_with("Couldn’t load"))
        << c.name << ": " << said;
    if (!c.body.empty()) {
      // When a failure body is expected, the spoken description must end with that same error
      // text.
      EXPECT_TRUE(said.ends_with(c.body)) << c.name << ": " << said;
    }
  }
}

// In bulk mode the list header swaps its search field for a "Selected" title, a count and a trash
// action.
TEST(ListPaint, BulkModeTitlesSelectedWithTheSelectedCount) {
  Panes p;
  const auto ids = p.read([](const MailState& s) { return s.store().order(); });
  p.write([&](MailState& s) {
    s.bulk_mode = true;
    // Two real ids plus a freshly generated one that no loaded message has; the count must skip
    // the unknown id, so it reads 2, not 3.
    s.bulk_selection = {ids[0], ids[1], base::Uuid::new_v4()};
  });
  const auto scene = p.paint(p.list);
  EXPECT_TRUE(has_text(scene, "Selected"));
  EXPECT_TRUE(has_text(scene, "2")) << "only loaded messages count";
  EXPECT_TRUE(has_text(scene, "Move to Trash"));
  EXPECT_FALSE(has_text(scene, "Search"));
}

// Pressing at x 400 and dragging 30 px left reveals the swipe's "Archive" background; moving back
// to 399 leaves a drag of dx = -1.
TEST(ListPaint, ASwipeOfOnePixelShiftsTheRowWithoutABackground) {
  Panes p;
  const Rect r = *p.rect_of<target::OpenMessage>(p.list);
  p.press(p.list, {400, r.y0 + 10});
  p.move(p.list, {400 - 30, r.y0 + 10});
  auto scene = p.paint(p.list);
  EXPECT_TRUE(has_text(scene, "Archive"));
  p.move(p.list, {400 - 1, r.y0 + 10});
  // The drag must still be live at one pixel: a tiny offset does not cancel the swipe.
  ASSERT_TRUE(p.list.drag());
  EXPECT_EQ(p.list.drag()->dx, -1);
  scene = p.paint(p.list);
  // At one pixel the action background is not painted, yet the row content is still offset.
  EXPECT_FALSE(has_text(scene, "Archive"));
  const auto* sender = scene.find_text("Jonas Weller");  // the newest row
  ASSERT_NE(sender, nullptr);
  // The sender's origin is its resting x minus the 1 px drag offset, showing the whole row moved
  // with the swipe.
  EXPECT_EQ(sender->text.origin.x, 260 - 1 + 25 + 34 + 12);
}

// Paints the sidebar for the default active account, then switches accounts and expects the Inbox
// badge to disappear.
TEST(SidebarPaint, BadgesShowOnlyForTheActiveAccount) {
  Panes p;
  auto scene = p.paint(p.sidebar);
  EXPECT_TRUE(has_text(scene, "6")) << "the Inbox's unread count";
  EXPECT_TRUE(has_text(scene, "Mail"));
  EXPECT_TRUE(has_text(scene, "Compose"));
  EXPECT_TRUE(has_text(scene, "Add account"));
  // The Inbox badge: a one-digit count is still 20 wide, in the accent on the active row.
  const auto pills = scene.ops_of(RecordedOp::Kind::FillRoundRect);
  // Looks for a rounded fill 20 wide whose right edge sits control_padding in from x 250, drawn in
  // the accent colour.
  EXPECT_TRUE(std::ranges::any_of(pills, [&](const RecordedOp& op) {
    return op.rect.width() == 20 && op.rect.x1 == 250 - p.theme.control_padding &&
           op.color == p.theme.accent;
  }));
  // The sidebar's controls are laid out again after the account change, so the next paint uses the
  // new active account's rows.
  p.write([](MailState& s) { s.set_active_account(1); });
  p.sidebar.layout_controls();
  scene = p.paint(p.sidebar);
  EXPECT_FALSE(has_text(scene, "6"));
}

// Each case picks a sender and a bulk setting, then checks the filled circles centred on that
// row's marker spot: radius 4 for an unread dot, 7 for a bulk check circle, none otherwise.
TEST(ListPaint, RowMarkersShowUnreadDotsAndBulkChecks) {
  struct Case {
    const char* name;
    const char* sender;
    bool in_bulk;
    double radius;  // 0: no marker
  };
  const std::vector<Case> cases = {
      {"unread message: dot", "Jonas Weller", false, 4},
      {"read message: nothing", "Priya Raman", false, 0},
      {"read message in the bulk selection: check circle", "Priya Raman", true, 7},
      {"unread message in the bulk selection: check circle", "Jonas Weller", true, 7},
      {"bulk mode, message not selected: dot", "Jonas Weller", false, 4},
  };
  for (const Case& c : cases) {
    Panes p;
    p.write([&](MailState& s) {
      // The last case's name starts with "bulk", which turns bulk mode on without selecting
      // anything, so an unread row still shows its dot.
      const bool bulk = c.in_bulk || std::string_view(c.name).starts_with("bulk");
      s.bulk_mode = bulk;
      // Only cases with in_bulk add to the selection; the others stop after setting the mode.
      if (!c.in_bulk) return;
      for (const base::Uuid& id : s.store().order()) {
        const mail::MailMessage* m = s.store().get(id);
        // Every Inbox message whose sender label matches is selected, so the row's conversation is
        // covered whichever of its ids the row uses.
        if (m->folder == FolderRole::Inbox && m->from.label() == c.sender) {
          s.bulk_selection.push_back(id);
        }
      }
    });
    const auto scene = p.paint(p.list);
    const auto* sender = scene.find_text(c.sender);
    ASSERT_NE(sender, nullptr) << c.name;
    // The row top is the sender baseline origin minus row_padding; the marker centre is 14 px in
    // from the list's left edge and 79/2 below that top.
    const double row_top = sender->text.origin.y - p.theme.row_padding;
    const zelk_ui::Point marker{kListRect.x0 + 14, row_top + 79.0 / 2};
    std::vector<double> radii;
    for (const RecordedOp& op : scene.ops_of(RecordedOp::Kind::FillCircle)) {
      const zelk_ui::Point centre = op.rect.center();
      // A 0.01 tolerance absorbs floating-point drift in rect centres; circles elsewhere in the
      // scene, such as avatars, are ignored.
      if (std::abs(centre.x - marker.x) < 0.01 && std::abs(centre.y - marker.y) < 0.01) {
        radii.push_back(op.radius);
        EXPECT_EQ(op.color, p.theme.accent) << c.name;
      }
    }
    // Exactly one circle of the expected radius, or none at all when the radius is 0; two stacked
    // markers would fail.
    EXPECT_EQ(radii, c.radius == 0 ? std::vector<double>{} : std::vector<double>{c.radius})
        << c.name;
  }
}

// A row counts as highlighted when some FillRect in selected_fill spans the list's full width,
// from kListRect.x0 to x1.
TEST(ListPaint, TheSelectedRowIsHighlightedOnlyInTheWideLayoutOutsideBulkMode) {
  struct Case {
    const char* name;
    bool narrow;
    bool bulk;
    bool older_member;  // selected in the reader instead of the row's own message
    bool highlighted;
  };
  const std::vector<Case> cases = {
      {"wide", false, false, false, true},
      {"wide, an older message of the conversation", false, false, true, true},
      {"narrow", true, false, false, false},
      {"bulk mode, selection empty", false, true, false, false},
  };
  for (const Case& c : cases) {
    Panes p;
    p.write([&](MailState& s) {
      s.narrow_layout = c.narrow;
      s.bulk_mode = c.bulk;
      // Selects the front id of the first conversation with more than one message; the row must
      // still highlight although that id need not be the one the row shows.
      if (c.older_member) {
        const auto& threads = s.folder_conversations();
        const auto longer = std::ranges::find_if(
            threads, [](const mail::MailThread& t) { return t.ids.size() > 1; });
        ASSERT_NE(longer, threads.end());
        s.selected = longer->ids.front();
      }
    });
    const auto scene = p.paint(p.list);
    const auto fills = scene.ops_of(RecordedOp::Kind::FillRect);
    const bool highlighted = std::ranges::any_of(fills, [&](const RecordedOp& op) {
      return op.color == p.theme.selected_fill && op.rect.x0 == kListRect.x0 &&
             op.rect.x1 == kListRect.x1;
    });
    EXPECT_EQ(highlighted, c.highlighted) << c.name;
  }
}

// Adds an account built from a default StoredConfig, which the sidebar must label "New account",
// then checks the text weights of three folder labels.
TEST(SidebarPaint, OnlyTheActiveFolderIsWeightedAndAnUnnamedAccountIsANewAccount) {
  Panes p;
  p.write([](MailState& s) {
    s.change_accounts([](mail::AccountList& accounts) {
      mail::StoredConfig blank;
      accounts.entries.push_back(mail::AccountEntry::make(blank));
    });
  });
  // The new account only gets a sidebar row after the controls are laid out again.
  p.sidebar.layout_controls();
  const auto scene = p.paint(p.sidebar);
  EXPECT_TRUE(has_text(scene, "New account"));
  struct Case {
    const char* label;
    int weight;
  };
  // Only the active folder, Inbox, is drawn at weight 2; inactive folders use weight 0.
  const std::vector<Case> cases = {{"Inbox", 2}, {"Starred", 0}, {"Trash", 0}};
  for (const Case& c : cases) {
    const auto* run = scene.find_text(c.label);
    ASSERT_NE(run, nullptr) << c.label;
    EXPECT_EQ(run->text.weight, c.weight) << c.label;
  }
}

// Forces the wide layout, paints the reader, and matches each toolbar button's hit rect to the
// first Icon op whose centre lies inside it.
TEST(ReaderPaint, ToolbarButtonsShowTheirOwnIcons) {
  struct Case {
    const char* name;
    std::optional<Rect> rect;
    int icon;
  };
  Panes p;
  p.write([](MailState& s) { s.narrow_layout = false; });
  const auto scene = p.paint(p.reader);
  const std::vector<Case> cases = {
      {"reply", p.rect_of<target::Reply>(p.reader), 82},
      {"archive", p.rect_of<target::Archive>(p.reader), 36},
      {"delete", p.rect_of<target::Delete>(p.reader), 78},
      {"star of an unstarred message", p.rect_of<target::ReaderStar>(p.reader), 54},
      {"mark unread", p.rect_of<target::MarkUnread>(p.reader), 83},
  };
  const auto icons = scene.ops_of(RecordedOp::Kind::Icon);
  for (const Case& c : cases) {
    // rect_of answers nothing when that target was not laid out, so a missing button fails here
    // rather than dereferencing an empty optional.
    ASSERT_TRUE(c.rect) << c.name;
    const auto in_button = std::ranges::find_if(
        icons, [&](const RecordedOp& op) { return c.rect->contains(op.rect.center()); });
    ASSERT_NE(in_button, icons.end()) << c.name;
    EXPECT_EQ(in_button->icon, c.icon) << c.name;
  }
}

// The default selection is a three-message thread: every message's header is painted, and the
// newest message's body is shown.
TEST(ReaderPaint, TheConversationShowsEveryHeaderAndTheNewestBody) {
  Panes p;
  const auto scene = p.paint(p.reader);
  EXPECT_TRUE(has_text(scene, "Spatial index rollout plan"));
  EXPECT_TRUE(has_text(scene, "3 messages · Inbox"));
  EXPECT_TRUE(has_text(scene, "Mara Lindqvist"));
  EXPECT_TRUE(has_text(scene, "Tomasz Brenner"));
  EXPECT_TRUE(has_text(scene, "1 attachment"));
  EXPECT_TRUE(has_text(scene, "rollout-gantt.pdf"));
  EXPECT_TRUE(has_text(scene, "Ines"));
  // The declared PDF has no content: its save icon is the unavailable one.
  const auto icons = scene.ops_of(RecordedOp::Kind::Icon);
  // A declared attachment with no content has nothing to save, so its chip carries the Unavailable
  // icon in the disabled icon colour.
  EXPECT_TRUE(std::ranges::any_of(icons, [&](const RecordedOp& op) {
    return op.icon == zelk_ui::icon::Unavailable && op.color == p.theme.icon_disabled;
  }));
  // The single chip stays clickable even though it cannot be saved.
  EXPECT_EQ(p.reader.attachment_hits().size(), 1u);
  EXPECT_FALSE(has_text(scene, "Preview · remains unread"));
}

// Previewing keeps a message unread and shows a pill saying so; bulk mode then replaces the
// conversation with a count placeholder.
TEST(ReaderPaint, ThePreviewPillAndTheBulkPlaceholder) {
  Panes p;
  const auto id = *p.read([](const MailState& s) { return s.selected; });
  p.write([&](MailState& s) { s.preview_message(id); });
  EXPECT_TRUE(has_text(p.paint(p.reader), "Preview · remains unread"));
  p.write([](MailState& s) { s.bulk_mode = true; });
  // Laying the reader out again after entering bulk mode is what drops the previous message's
  // chips.
  p.reader.layout_controls();
  const auto scene = p.paint(p.reader);
  EXPECT_TRUE(has_text(scene, "0 messages selected"));
  // Chips left over from the previous layout would still be hit-tested against clicks, so the list
  // must be emptied.
  EXPECT_TRUE(p.reader.attachment_hits().empty()) << "no stale chips stay clickable";
}

// Builds a state with one account and a store using that account's config, upserting the given
// messages, without any selection.
MailState html_state(std::vector<mail::MailMessage> messages) {
  mail::AccountList accounts = state_fixture::accounts_for("me@example.test");
  mail::MailStore store{mail::current_account_config(accounts)};
  for (auto& m : messages) store.upsert(std::move(m));
  return MailState(std::move(accounts), std::move(store), nullptr);
}

// Makes an already-read message from "News" with a fresh id; either body may be empty.
mail::MailMessage html_message(std::string subject, std::string text, std::string html) {
  mail::MailMessage m;
  m.id = base::Uuid::new_v4();
  m.from = mail::Contact::make("News", "news@example.test");
  m.subject = std::move(subject);
  m.text_body = std::move(text);
  m.html_body = std::move(html);
  m.read = true;
  return m;
}

// Message a has no plain text, so the safe card must derive its text from the HTML; message b has
// its own plain text.
TEST(ReaderPaint, AnHtmlBodyShowsTheSafeTextCardAndIsSentRulesFirst) {
  const auto a = html_message("Letter A", "", "<p>Derived <b>words</b></p>");
  const auto b = html_message("Letter B", "Plain b", "<p>b</p>");
  MailState s = html_state({a, b});
  s.selected = a.id;
  Panes p(std::move(s));
  auto scene = p.paint(p.reader);
  EXPECT_TRUE(has_text(scene, "Safe text version · Rich HTML unavailable"));
  EXPECT_TRUE(has_text(scene, "Derived words")) << "an HTML-only message is never an empty card";
  // No remote-content toggle is offered here.
  EXPECT_FALSE(p.reader.remote_toggle_rect());
  const zelk_ui::TestEngine* engine = p.reader.html_engine();
  ASSERT_NE(engine, nullptr);
  // The engine gets exactly two commands, in order: the content-blocker rules, then the page load,
  // so the rules are in force before anything can load.
  ASSERT_EQ(engine->commands().size(), 2u);
  const auto& rules = std::get<zelk_ui::web::ContentBlocker>(engine->commands()[0]);
  EXPECT_EQ(*rules.rules,
            mail::html_reader::content_blocker_rules(mail::html_reader::RemoteContent::Blocked));
  // The page is loaded as a data URL built from the HTML body with remote content blocked, not
  // fetched from a server.
  EXPECT_EQ(
      std::get<zelk_ui::web::LoadUrl>(engine->commands()[1]).url,
      mail::html_reader::html_data_url(*a.html_body, mail::html_reader::RemoteContent::Blocked));

  // A repaint of the same message must not reload the engine: the command count stays at 2.
  p.paint(p.reader);
  EXPECT_EQ(engine->commands().size(), 2u) << "the same message again sends nothing";

  // Switching to b and laying out again sends a new blocker-and-load pair, bringing the count to
  // 4.
  p.write([&](MailState& st) { st.selected = b.id; });
  p.reader.layout_controls();
  scene = p.paint(p.reader);
  ASSERT_EQ(engine->commands().size(), 4u);
  EXPECT_EQ(*std::get<zelk_ui::web::ContentBlocker>(engine->commands()[2]).rules,
            mail::html_reader::content_blocker_rules(mail::html_reader::RemoteContent::Blocked))
      << "another message is blocked again";
  // Remote content stays off for the newly shown message.
  EXPECT_FALSE(p.reader.remote_loaded());
  EXPECT_TRUE(has_text(scene, "Plain b"));
}

// Shrinks the reader until the HTML area no longer fits and checks that the safe text card then
// disappears.
TEST(ReaderPaint, AnHtmlMessageWithoutRoomShowsItsHeaderOnly) {
  const auto a = html_message("Cramped", "text", "<p>x</p>");
  MailState s = html_state({a});
  s.selected = a.id;
  Panes p(std::move(s));
  // Header bottom is 120 + 16 + 48 = 184; the area needs b.y1 - 46 > 184 + 8 + 48.
  Panes::place(p.reader, {660, 0, 1280, 286});
  const auto scene = p.paint(p.reader);
  EXPECT_FALSE(has_text(scene, "Safe text version · Rich HTML unavailable"));
  // At 286 the check is 286 - 46 = 240 > 240, which fails; at 287 it is 241 > 240, so one more
  // pixel brings the card back.
  Panes::place(p.reader, {660, 0, 1280, 287});
  EXPECT_TRUE(has_text(p.paint(p.reader), "Safe text version · Rich HTML unavailable"));
}

// Only a line whose first character is ">" gets the tertiary text colour; leading spaces keep a
// line in the body colour.
TEST(ReaderPaint, QuotedLinesAreDimmedOnlyWhenTheyStartWithTheMark) {
  mail::MailMessage m;
  m.id = base::Uuid::new_v4();
  m.from = mail::Contact::make("Q", "q@example.test");
  m.subject = "Quotes";
  m.text_body = "> quoted\n  > not quoted\nplain";
  MailState s = html_state({m});
  s.selected = m.id;
  Panes p(std::move(s));
  const auto scene = p.paint(p.reader);
  ASSERT_NE(scene.find_text("> quoted"), nullptr);
  EXPECT_EQ(scene.find_text("> quoted")->text.color, p.theme.text_tertiary);
  EXPECT_EQ(scene.find_text("  > not quoted")->text.color, p.theme.text_body);
}

// A fake image fetcher records every requested URL and returns no image; after painting both
// panes, every URL must be an avatar URL, so the tracking pixel in the HTML is never requested.
TEST(ReaderPaint, ShowingAnHtmlMessageFetchesNothingButAvatars) {
  const auto a =
      html_message("Pixels", "", R"(<img src="https://tracker.example/open.gif"><p>Hi</p>)");
  MailState s = html_state({a});
  s.selected = a.id;
  // The URL list and its mutex are shared with the fetch callback; the lock serialises the
  // callback's appends with the final read below.
  auto urls = std::make_shared<std::vector<std::string>>();
  auto mutex = std::make_shared<std::mutex>();
  s.images = std::make_shared<zelk_ui::ImageStore>(
      [urls, mutex](std::string_view url) -> std::optional<std::string> {
        const std::lock_guard lock(*mutex);
        urls->emplace_back(url);
        return std::nullopt;
      });
  Panes p(std::move(s));
  p.paint(p.reader);
  p.paint(p.list);
  ASSERT_TRUE(
      p.read([](const MailState& st) { return st.images->wait_idle(std::chrono::seconds(5)); }));
  const std::lock_guard lock(*mutex);
  for (const std::string& url : *urls) {
    EXPECT_TRUE(url.starts_with("https://" + std::string(mail::draw::kAvatarHost) + "/avatar/"))
        << url;
  }
}

// A 100 000-byte subject and a 1 000 000-byte body with no spaces or line breaks: no text run in
// either pane may exceed kMaxPieceBytes + 3 bytes.
TEST(ReaderPaint, AMegabyteOnOneLineIsPaintedInBoundedPieces) {
  mail::MailMessage m;
  m.id = base::Uuid::new_v4();
  m.from = mail::Contact::make("Flood", "flood@example.test");
  m.subject = std::string(100'000, 's');
  m.text_body = std::string(1'000'000, 'w');
  MailState s = html_state({m});
  s.selected = m.id;
  Panes p(std::move(s));
  for (Pane* pane : {&p.list, &p.reader}) {
    const auto scene = p.paint(*pane);
    for (const std::string& t : scene.texts()) {
      EXPECT_LE(t.size(), mail::pane::BodyLines::kMaxPieceBytes + 3);
    }
  }
}

// Builds a single paragraph of 6-byte words "w0000 ", "w0001", and so on, at least three piece
// limits long, so the body must be split at least twice.
TEST(ReaderPaint, ALongParagraphIsPaintedInPiecesThatBreakNoWord) {
  std::string paragraph;
  for (int i = 0; paragraph.size() < 3 * mail::pane::BodyLines::kMaxPieceBytes; ++i) {
    // i % 10'000 keeps every word at exactly four digits, so every token is five characters.
    paragraph += fmt::format("w{:04} ", i % 10'000);
  }
  mail::MailMessage m;
  m.id = base::Uuid::new_v4();
  m.from = mail::Contact::make("Writer", "writer@example.test");
  m.subject = "One long paragraph";
  m.text_body = paragraph;
  MailState s = html_state({m});
  s.selected = m.id;
  Panes p(std::move(s));
  std::size_t pieces = 0;
  for (const std::string& t : p.paint(p.reader).texts()) {
    // Skips the subject, headers and any piece not starting with a "w0" word; at least one body
    // piece must pass the filter.
    if (!t.starts_with("w0")) continue;
    ++pieces;
    std::istringstream words(t);
    for (std::string word; words >> word;) {
      // Every whitespace-separated token must still be a full five-character word; a cut such as
      // "w00" followed by "12" in the next piece fails.
      EXPECT_TRUE(word.size() == 5 && word[0] == 'w') << "a word cut at a piece's edge: " << word;
    }
  }
  EXPECT_GE(pieces, 1u);
}

// The memo's elide and measure must give the renderer's own answers, both on a repeat call and
// after the text scale changes.
TEST(TextMemo, AnswersAsTheRendererDoesAndFollowsTheTextScale) {
  zelk_ui::TestTextRenderer text;
  mail::pane::TextMemo memo;
  const std::string s = "A sender with a long name";
  EXPECT_EQ(memo.elide(text, s, 12, 60, 2), mail::draw::elide_to_width(text, s, 12, 60, 2));
  EXPECT_EQ(memo.elide(text, s, 12, 60, 2), mail::draw::elide_to_width(text, s, 12, 60, 2));
  const double before = memo.measure(text, s, 12, 0).width;
  text.set_text_scale(2.0f);
  EXPECT_EQ(memo.measure(text, s, 12, 0).width, text.measure(s, 12).width);
  // A larger scale must give a wider cached answer, so an entry stored at scale 1 is not reused at
  // scale 2.
  EXPECT_GT(memo.measure(text, s, 12, 0).width, before);
  // Far more distinct texts than it keeps: answers stay right after it starts over.
  for (int i = 0; i < 10'000; ++i) {
    const std::string t = "row " + std::to_string(i);
    ASSERT_EQ(memo.measure(text, t, 12, 0), text.measure(t, 12)) << i;
  }
}

// A window edge dragged over new widths cuts the reader's texts to a new width on every frame: the
// texts every frame asks for again are still remembered however many new ones fill the memo.
TEST(TextMemo, KeepsWhatEveryFrameAsksForWhileNewTextsFillIt) {
  // Counts what reaches the renderer.
  class Counting final : public zelk_ui::TextRenderer {
   public:
    std::map<std::string, int> measured;
    zelk_ui::TextMetrics measure_weighted(std::string_view s, float size, int weight,
                                          std::optional<double> wrap) override {
      ++measured[std::string(s)];
      return inner_.measure_weighted(s, size, weight, wrap);
    }
    std::string elide_to_width_weighted(std::string_view s, float size, float width,
                                        int weight) override {
      return inner_.elide_to_width_weighted(s, size, width, weight);
    }
    std::unique_ptr<zelk_ui::TextLayout> layout(std::vector<zelk_ui::TextSpan> spans, float size,
                                                int weight, std::optional<double> wrap) override {
      return inner_.layout(std::move(spans), size, weight, wrap);
    }

   private:
    zelk_ui::TestTextRenderer inner_;
  };
  Counting text;
  mail::pane::TextMemo memo;
  const std::string date = "Mar 14";
  // Each frame measures one text never seen before plus the same date, for three times the memo's
  // capacity, so new entries keep pushing at the limit.
  for (std::size_t frame = 0; frame < 3 * mail::pane::TextMemo::kMaxEntries; ++frame) {
    (void)memo.measure(text, "to " + std::to_string(frame), 11, 0);
    // The date is asked for on every frame; the right-hand call goes straight to the counting
    // renderer.
    EXPECT_EQ(memo.measure(text, date, 11.5f, 0), text.measure(date, 11.5f));
  }
  // Once by the memo; the rest are the comparisons above.
  EXPECT_EQ(text.measured[date], 1 + static_cast<int>(3 * mail::pane::TextMemo::kMaxEntries));
}

// At a text scale of exactly 1.25 the normal layout keeps the attachment heading and its one chip;
// at 1.26 the large layout shows neither.
TEST(ReaderPaint, TheLargeTextLayoutStartsAboveATextScaleOf125) {
  struct Case {
    const char* name;
    float text_scale;
    bool normal;
  };
  const std::vector<Case> cases = {
      {"exactly 1.25", 1.25f, true},
      {"just above", 1.26f, false},
  };
  for (const Case& c : cases) {
    Panes p;
    p.theme.text_scale = c.text_scale;
    const auto scene = p.paint(p.reader);
    EXPECT_EQ(has_text(scene, "1 attachment"), c.normal) << c.name;
    EXPECT_EQ(p.reader.attachment_hits().size(), c.normal ? 1u : 0u) << c.name;
  }
}

// Replaces the selected message's attachments with declared 2048-byte files and recomputes where
// each chip should land.
TEST(ReaderPaint, AttachmentChipsWrapWhenTheNextWouldPassTheRightMargin) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
  };
  // A name of 160 "w" characters plus ".pdf", used to make a chip wider than the pane.
  const std::string wide = std::string(160, 'w') + ".pdf";
  const std::vector<Case> cases = {
      {"short chips, then one wider than the pane",
       {"plan.pdf", "budget-2026.xlsx", "gantt.pdf", "notes.txt", wide, "after-the-long-one.png",
        "tail.zip"}},
      {"a first chip wider than the pane stays on the first row", {wide, "next.pdf"}},
  };
  for (const Case& c : cases) {
    Panes p;
    const base::Uuid id = p.read([](const MailState& s) { return *s.selected; });
    p.write([&](MailState& s) {
      mail::MailMessage m = *s.store().get(id);
      m.attachments.clear();
      for (const std::string& name : c.files) {
        // Every file is declared with the same size, so each chip's label ends with the same
        // formatted byte count.
        m.attachments.push_back(mail::MailAttachment::declared(name, "application/pdf", 2048));
      }
      s.store().upsert(std::move(m));
    });
    const auto scene = p.paint(p.reader);
    const auto* heading = scene.find_text(fmt::format("{} attachments", c.files.size()));
    ASSERT_NE(heading, nullptr) << c.name;
    const auto& hits = p.reader.attachment_hits();
    ASSERT_EQ(hits.size(), c.files.size()) << c.name;

    // The placement as the reader's chips are specified: from 20 below the heading, wrap 36
    // lower when the next chip would pass b.x1 - 24, unless the chip already starts the row.
    const Rect b = kReaderRect;
    const double left = b.x0 + 24;
    double x = left;
    double y = heading->text.origin.y + 20;
    for (std::size_t k = 0; k < c.files.size(); ++k) {
      // A chip's label is the file name, two spaces and the formatted size; its width is that
      // label measured at 11.5 plus 64.
      const std::string label = c.files[k] + "  " + zelk_ui::format::bytes(2048);
      const double cw = p.text.measure(label, 11.5f).width + 64;
      // The "x > left" guard stops an oversized chip at the start of a row from wrapping, which
      // would leave that row empty.
      if (x + cw > b.x1 - 24 && x > left) {
        x = left;
        y += 36;
      }
      // The expected rect is clipped to the reader bounds, so a chip wider than the pane is
      // compared in its clipped form.
      EXPECT_EQ(hits[k].rect, (Rect{x, y, x + cw, y + 30}.intersect(b)))
          << c.name << ", chip " << k;
      // The next chip starts row_padding after the current one's right edge.
      x += cw + p.theme.row_padding;
    }
  }
}

// At scale 1.3 the large layout still shows the headers but paints no attachment heading and
// registers no chip hits.
TEST(ReaderPaint, TheLargeTextLayoutShowsEveryBodyAndNoChips) {
  Panes p;
  p.theme.text_scale = 1.3f;
  const auto scene = p.paint(p.reader);
  EXPECT_TRUE(p.reader.attachment_hits().empty());
  EXPECT_TRUE(has_text(scene, "Mara Lindqvist"));
  EXPECT_FALSE(has_text(scene, "1 attachment"));
}

// Runs at both the normal and the large text scale, since each layout computes its own scroll
// limit.
TEST(ReaderPaint, TheFirstFrameAfterTheReaderGrowsPaintsAndHitsAtTheClampedScroll) {
  // Growing the pane shortens how far the reader scrolls: the very next frame already paints,
  // and answers clicks, at the new end rather than at the old offset.
  for (const float text_scale : {1.0f, 1.3f}) {
    Panes p;
    p.theme.text_scale = text_scale;
    // A 260-tall reader cannot show the whole conversation, so a huge scroll is clamped to a
    // positive maximum.
    Panes::place(p.reader, {660, 0, 1280, 260});
    p.paint(p.reader);
    p.reader.scroll_reader_by(1e6);
    ASSERT_GT(p.reader.reader_scroll(), 0) << text_scale;
    p.paint(p.reader);
    // Grows the reader to 2000 tall, which lowers the maximum scroll below the offset just stored.
    Panes::place(p.reader, {660, 0, 1280, 2000});
    const auto first = p.paint(p.reader);
    // The very first frame after growing must already respect the new limit.
    EXPECT_LE(p.reader.reader_scroll(), p.reader.max_reader_scroll()) << text_scale;
    const auto first_hits = p.reader.attachment_hits();
    const auto second = p.paint(p.reader);
    const auto* before = first.find_text("3 messages · Inbox");
    const auto* after = second.find_text("3 messages · Inbox");
    ASSERT_NE(before, nullptr) << text_scale;
    ASSERT_NE(after, nullptr) << text_scale;
    // If the first frame had painted at the old offset and the second at the clamped one, this
    // header would move between frames.
    EXPECT_EQ(before->text.origin.y, after->text.origin.y) << text_scale;
    const auto& second_hits = p.reader.attachment_hits();
    ASSERT_EQ(first_hits.size(), second_hits.size()) << text_scale;
    for (std::size_t k = 0; k < first_hits.size(); ++k) {
      // The chips' hit rects from the first frame must match the second's, so clicks are placed
      // right from that first frame on.
      EXPECT_EQ(first_hits[k].rect, second_hits[k].rect) << text_scale << ", chip " << k;
    }
  }
}

}  // namespace
