// What each pane tells assistive technology.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pane_fixture.hpp"
#include "state_fixture.hpp"

namespace {

using namespace pane_fixture;
using mail::FolderRole;
using mail::MailState;
using zelk_ui::AccessNode;
using zelk_ui::AccessRole;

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
    EXPECT_EQ(n.position()->set_size, rows.size() - 1);
  }
  EXPECT_EQ(items, rows.size() - 1);
}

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

}  // namespace
