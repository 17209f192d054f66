// What each pane tells assistive technology.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "draw/text_helpers.hpp"
#include "pane_fixture.hpp"
#include "state_fixture.hpp"

namespace {

using namespace pane_fixture;
using mail::FolderRole;
using mail::MailState;
using zelk_ui::AccessNode;
using zelk_ui::AccessRole;

// In a narrow layout only one pane gives an accessibility tree: the sidebar when the drawer is
// open, the reader when the detail is shown, and the list otherwise.
TEST(PaneAccess, ANarrowWindowDescribesOnlyThePaneItShows) {
  struct Case {
    const char* name;
    bool sidebar_shown;
    bool detail_shown;
    PaneKind described;
  };
  for (const Case& c : {Case{"drawer", true, false, PaneKind::MailSidebar},
                        Case{"reader", false, true, PaneKind::MailReader},
                        Case{"list", false, false, PaneKind::MailList}}) {
    // Each case starts from fresh panes, so nothing carries over from the previous case.
    Panes p;
    p.write([&](MailState& s) {
      s.narrow_layout = true;
      s.sidebar_shown = c.sidebar_shown;
      s.detail_shown = c.detail_shown;
    });
    EXPECT_EQ(p.sidebar.accessibility().has_value(), c.described == PaneKind::MailSidebar)
        << c.name;
    EXPECT_EQ(p.list.accessibility().has_value(), c.described == PaneKind::MailList) << c.name;
    EXPECT_EQ(p.reader.accessibility().has_value(), c.described == PaneKind::MailReader) << c.name;
  }
}

// Row ids are taken before the first message is removed. The next tree must neither list that
// message nor count it in any item's set_size.
TEST(PaneAccess, AMessageRemovedSinceTheLastFrameLeavesNoStaleItem) {
  Panes p;
  const auto rows = p.read([](const MailState& s) { return s.visible_rows(); });
  p.list.accessibility();  // the rows of this moment are kept for the next frame
  p.write([&](MailState& s) { s.store().remove(rows[0].id); });
  const AccessNode list = *p.list.accessibility();
  std::size_t items = 0;
  for (const AccessNode& n : list.children()) {
    if (n.role() != AccessRole::ListItem) continue;
    ++items;
    EXPECT_NE(n.semantic_id(), "mail.message:" + rows[0].id.to_string());
    // Each remaining item's set size is the new count, one fewer than before.
    EXPECT_EQ(n.position()->set_size, rows.size() - 1);
  }
  EXPECT_EQ(items, rows.size() - 1);
}

// In bulk mode with nothing selected, delete is disabled while select-all stays enabled. Moving
// the first message to Trash and selecting it brings an enabled purge action. The reader then
// becomes a group labelled with the selection count.
TEST(PaneAccess, BulkToolbarDisablesActionsWithoutASelectionAndOffersPurgeForTrash) {
  Panes p;
  p.write([](MailState& s) { s.bulk_mode = true; });
  AccessNode list = *p.list.accessibility();
  const AccessNode* bar = list.find("mail.bulk:delete");
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->states().disabled);
  EXPECT_FALSE(list.find("mail.bulk:select-all")->states().disabled);
  EXPECT_EQ(list.find("mail.bulk:toggle")->label(), "Done selecting messages");

  const auto id = p.read([](const MailState& s) { return s.store().order().front(); });
  p.write([&](MailState& s) {
    s.store().set_folder(id, FolderRole::Trash);
    s.bulk_selection = {id};
  });
  list = *p.list.accessibility();
  ASSERT_NE(list.find("mail.bulk:purge"), nullptr);
  EXPECT_EQ(list.find("mail.bulk:purge")->label(), "Delete selected trashed messages permanently");
  EXPECT_FALSE(list.find("mail.bulk:purge")->states().disabled);
  const AccessNode reader = *p.reader.accessibility();
  EXPECT_EQ(reader.role(), AccessRole::Group);
  EXPECT_EQ(reader.label(), "1 selected");
}

// The query is in the tree as it is typed, with whether the keys go to it; in bulk mode, where
// the field is not shown, it is not.
TEST(PaneAccess, TheSearchFieldTellsWhatWasTypedAndWhetherItTakesTheKeys) {
  Panes p;
  p.paint(p.list);
  // The tree is rebuilt on each call, so the lambda sees the latest state. It returns the first
  // text field among the list's direct children.
  const auto field = [&]() -> std::optional<AccessNode> {
    const AccessNode list = *p.list.accessibility();
    for (const AccessNode& n : list.children()) {
      if (n.role() == AccessRole::TextField) return n;
    }
    return std::nullopt;
  };
  ASSERT_TRUE(field());
  EXPECT_EQ(field()->label(), "Search");
  EXPECT_FALSE(field()->states().focused);
  EXPECT_EQ(field()->value(), "");

  // The click focuses the field, then typed text and a key event's text, including non-ASCII, are
  // appended. The field's value must match the state's search_query.
  ASSERT_TRUE(p.click(p.list, p.rect_of<mail::pane::target::SearchField>(p.list)->center()));
  p.type(p.list, "rollout ");
  p.send(p.list, zelk_ui::KeyEvent{zelk_ui::KeyState::Pressed, "plan \u65e5\u672c"});
  ASSERT_TRUE(field());
  EXPECT_TRUE(field()->states().focused);
  EXPECT_EQ(field()->value(), "rollout plan \u65e5\u672c");
  EXPECT_EQ(field()->value(), p.read([](const MailState& s) { return s.search_query; }));

  p.write([](MailState& s) { s.bulk_mode = true; });
  EXPECT_FALSE(field()) << "the field is not shown in bulk mode";
}

// An empty store makes the list describe why it is empty. A query changes both the description and
// the label, and a reader with no selection explains what to do.
TEST(PaneAccess, EmptyListsAndAnEmptyReaderSayWhy) {
  Panes p(state_fixture::state_of({}));
  const AccessNode list = *p.list.accessibility();
  EXPECT_EQ(list.description(), "No messages in Inbox");
  p.write([](MailState& s) { s.search_query = "x"; });
  EXPECT_EQ(p.list.accessibility()->description(), "No matching messages");
  EXPECT_EQ(p.list.accessibility()->label(), "Search results in Inbox");
  const AccessNode reader = *p.reader.accessibility();
  EXPECT_EQ(reader.label(), "No conversation selected");
  EXPECT_EQ(reader.description(), "Select a conversation to read");
}

// The centre of the Sent folder item's reported bounds must hit-test to an OpenFolder target for
// the Sent role, so the tree's bounds match where clicks land.
TEST(PaneAccess, FolderItemsCarryTheBoundsTheyAreHitAt) {
  Panes p;
  const AccessNode tree = *p.sidebar.accessibility();
  const AccessNode* sent = tree.find("mail.folder:0:sent");
  ASSERT_NE(sent, nullptr);
  ASSERT_TRUE(sent->bounds());
  const auto target = p.sidebar.hit_test(sent->bounds()->center());
  ASSERT_TRUE(target);
  const auto* folder = std::get_if<mail::pane::target::OpenFolder>(&*target);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->role, FolderRole::Sent);
}

// Subjects, names, bodies and file names are the sender's: a control character must not reach a
// screen reader, and a label is cut where the painting cuts it.
TEST(PaneAccess, MailTextReachesTheTreeWithoutControlCharactersAndCutAsPainted) {
  using namespace std::string_literals;
  // The escape's printable tail "[31m" stays in the text, as the expectations show; only the
  // control characters go.
  const std::string kEscape = "\x1b[31m";
  mail::MailMessage m = state_fixture::Msg{1}.build();
  m.from = mail::Contact::make("Ann\x07\nLee", "ann@x.test");
  m.subject = "Plan\0 B"s + kEscape + "\x7f\xc2\x85!";
  m.text_body = "line one\x01\nline\ttwo" + kEscape;
  m.attachments.push_back(mail::MailAttachment::declared("a\x1b.pdf\0"s, "application/pdf", 3));
  mail::MailState state = state_fixture::state_of({});
  state.store().upsert(m);
  state.selected = m.id;
  Panes p(std::move(state));

  const AccessNode list = *p.list.accessibility();
  const AccessNode* item = list.find("mail.message:" + m.id.to_string());
  ASSERT_NE(item, nullptr);
  // NUL, ESC, DEL and the C1 character U+0085 vanish from the subject. The BEL and line feed in
  // the name leave one space. The list item's value is only the body's first line.
  EXPECT_EQ(item->label(), "Ann Lee: Plan B[31m!");
  EXPECT_EQ(item->value(), "line one");
  const AccessNode reader = *p.reader.accessibility();
  EXPECT_EQ(reader.label(), "Reading: Plan B[31m!");
  bool article = false;
  for (const AccessNode& n : reader.children()) {
    if (n.role() == AccessRole::Article) {
      article = true;
      EXPECT_EQ(n.label(), "From Ann Lee");
      // The reader keeps line feeds and tabs in the body but drops \x01 and ESC.
      EXPECT_EQ(n.value(), "line one\nline\ttwo[31m");
    }
    if (n.role() == AccessRole::Button && n.label().starts_with("Save attachment")) {
      // The ESC and trailing NUL are gone from the filename, and the size is shown as "3 B".
      EXPECT_EQ(n.label(), "Save attachment a.pdf (3 B)");
    }
  }
  EXPECT_TRUE(article);

  // A 1 MB subject gives a label of the painting's length, not a 1 MB one.
  p.write([&](MailState& s) {
    mail::MailMessage huge = m;
    huge.subject = std::string(1 << 20, 'x');
    s.store().upsert(std::move(huge));
  });
  const AccessNode long_list = *p.list.accessibility();
  const AccessNode* long_item = long_list.find("mail.message:" + m.id.to_string());
  ASSERT_NE(long_item, nullptr);
  // "Ann Lee: " is 9 characters, so the x's fill the label up to kMaxShownChars, then "…" marks
  // the cut.
  const std::string expected_label =
      "Ann Lee: " + std::string(mail::draw::kMaxShownChars - 9, 'x') + "…";
  EXPECT_EQ(long_item->label(), expected_label);
}

// A message marked incomplete must show the notice in both the reader's tree and its painting.
// Once the flag is cleared, the notice is no longer painted.
TEST(PaneAccess, AMessageNotReadInFullSaysSoInTheReader) {
  mail::MailMessage m =
      state_fixture::Msg{1, 0, FolderRole::Inbox, std::nullopt, std::nullopt, "Quarterly report"}
          .build();
  m.incomplete = true;
  mail::MailState state = state_fixture::state_of({});
  state.store().upsert(m);
  state.selected = m.id;
  Panes p(std::move(state));
  const AccessNode list = *p.list.accessibility();
  EXPECT_NE(list.find("mail.message:" + m.id.to_string()), nullptr);
  const AccessNode reader = *p.reader.accessibility();
  // The notice is found by its label among the reader's direct children.
  const auto notice = std::ranges::find_if(reader.children(), [](const AccessNode& n) {
    return n.label() == mail::pane::kIncompleteNotice;
  });
  EXPECT_NE(notice, reader.children().end());
  EXPECT_NE(p.paint(p.reader).find_text(mail::pane::kIncompleteNotice), nullptr);

  m.incomplete = false;
  p.write([&](MailState& s) { s.store().upsert(m); });
  EXPECT_EQ(p.paint(p.reader).find_text(mail::pane::kIncompleteNotice), nullptr);
}

}  // namespace
