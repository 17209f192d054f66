// The panes' hit lists, geometry and tooltips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pane_fixture.hpp"
#include "records/folder_role.hpp"

namespace {

using namespace pane_fixture;
namespace target = mail::pane::target;
using mail::FolderRole;

TEST(PaneLayout, SidebarHitsFollowTheAccountsAndFolderOrder) {
  Panes p;
  const auto& hits = p.sidebar.hits();
  ASSERT_FALSE(hits.empty());
  // The compose button is 40 px high, from y 56 to 96.
  EXPECT_EQ(hits[0].rect, (Rect{12, 56, 248, 96}));  // compose under the fallback toggle
  EXPECT_TRUE(std::holds_alternative<target::Compose>(hits[0].target));
  // The first account's card, then its chevron and settings, then seven folders with Junk
  // before Trash; the second account is folded.
  EXPECT_EQ(hits[1].rect, (Rect{8, 110, 252, 154}));
  std::vector<FolderRole> roles;
  for (const auto& hit : hits) {
    // Only account 0's folders are collected, since the folded second account contributes none.
    if (const auto* f = std::get_if<target::OpenFolder>(&hit.target); f && f->account == 0) {
      roles.push_back(f->role);
    }
  }
  EXPECT_EQ(roles, (std::vector<FolderRole>{
                       FolderRole::Inbox, FolderRole::Starred, FolderRole::Sent, FolderRole::Drafts,
                       FolderRole::Archive, FolderRole::Junk, FolderRole::Trash}));
  EXPECT_EQ(p.rect_of<target::OpenFolder>(p.sidebar)->y0, 160);
  // Second account at 16 below the last folder row (160 + 7 x 36 = 412), collapsed: add-account
  // 16 below its card.
  EXPECT_EQ((p.rect_of<target::OpenAccount>(p.sidebar, [](auto& t) { return t.account == 1; })),
            (Rect{8, 428, 252, 472}));
  EXPECT_EQ(p.rect_of<target::AddAccount>(p.sidebar), (Rect{8, 488, 252, 526}));
}

TEST(PaneLayout, ListRowsAre79HighBeforeAndAfterTheFirstDraw) {
  Panes p;
  // No metrics exist before the first draw, yet rows already have hits from the layout done at
  // construction.
  EXPECT_FALSE(p.list.list_metrics().has_value());
  const auto first = p.rect_of<target::OpenMessage>(p.list);
  ASSERT_TRUE(first);
  // The first row spans y 56 to 135, 79 px under the 56 px header.
  EXPECT_EQ(*first, (Rect{260, 56, 660, 135}));
  const auto star = p.rect_of<target::ToggleStar>(p.list);
  // The star is a 24 px square at x 618–642, centred 59.6875 px below the row's top.
  EXPECT_EQ(*star, (Rect{618, 56 + 59.6875 - 12, 642, 56 + 59.6875 + 12}));

  p.paint(p.list);
  ASSERT_TRUE(p.list.list_metrics());
  EXPECT_EQ(p.list.list_metrics()->row_height, 79);
  EXPECT_EQ(p.list.list_metrics()->header_height, 56);
  EXPECT_EQ(*p.rect_of<target::OpenMessage>(p.list), *first);
}

TEST(PaneLayout, StarAreaHitsTheStarAndPartlyShownRowsStillGetHits) {
  Panes p;
  const Rect row = *p.rect_of<target::OpenMessage>(p.list);
  // (630, y0 + 59) lies inside both the row and its star; the star is the one returned.
  const auto star = p.list.hit_test({630, row.y0 + 59});
  ASSERT_TRUE(star);
  EXPECT_TRUE(std::holds_alternative<target::ToggleStar>(*star));
  EXPECT_TRUE(std::holds_alternative<target::OpenMessage>(*p.list.hit_test({400, row.y0 + 10})));
  // A pane 100 high below the header shows one full and one cut row: both answer.
  Panes::place(p.list, {260, 0, 660, 56 + 100});
  std::size_t rows = 0;
  for (const auto& hit : p.list.hits())
    rows += std::holds_alternative<target::OpenMessage>(hit.target);
  EXPECT_EQ(rows, 2u);
  // A point far below every row returns the tag for no target.
  EXPECT_EQ(mail::pane::target_tag(p.list.hit_test({400, 2000})), mail::pane::kNoTargetTag);
}

TEST(PaneLayout, SearchAndBulkControlsFollowTheMode) {
  Panes p;
  EXPECT_TRUE(p.rect_of<target::SearchField>(p.list));
  EXPECT_FALSE(p.rect_of<target::ClearSearch>(p.list));
  p.write([](mail::MailState& s) { s.search_query = "x"; });
  p.list.layout_controls();
  const Rect field = *p.rect_of<target::SearchField>(p.list);
  EXPECT_EQ(*p.rect_of<target::ClearSearch>(p.list),
            (Rect{field.x1 - 26, field.y0, field.x1, field.y1}));
  // 0.46 x 400 = 184 wide, ending 10 before the refresh button.
  EXPECT_EQ(field, (Rect{612 - 10 - 184, 12, 602, 44}));

  p.write([](mail::MailState& s) {
    s.search_query.clear();
    s.bulk_mode = true;
  });
  p.list.layout_controls();
  EXPECT_FALSE(p.rect_of<target::SearchField>(p.list));
  // Bulk mode hides the search field and moves the rows down 140 px, from 56 to 196.
  EXPECT_EQ(p.rect_of<target::OpenMessage>(p.list)->y0, 56 + 140);
  EXPECT_EQ(*p.rect_of<target::SelectAll>(p.list), (Rect{274, 62, 274 + 182, 100}));
  const auto trash = [](const target::Bulk& b) { return b.action == mail::BulkAction::Trash; };
  EXPECT_EQ(*p.rect_of<target::Bulk>(p.list, trash), (Rect{274, 152, 646, 190}));
}

TEST(PaneLayout, TrashButtonBecomesDeletePermanentlyOnlyForAllTrashedSelections) {
  Panes p;
  const auto purge = [](const target::Bulk& b) { return b.action == mail::BulkAction::Purge; };
  const auto trash = [](const target::Bulk& b) { return b.action == mail::BulkAction::Trash; };
  const auto ids = p.read([](const mail::MailState& s) { return s.store().order(); });
  p.write([&](mail::MailState& s) { s.bulk_mode = true; });
  p.list.layout_controls();
  // An empty selection keeps the plain Trash action.
  EXPECT_TRUE(p.rect_of<target::Bulk>(p.list, trash)) << "empty selection";

  p.write([&](mail::MailState& s) {
    s.store().set_folder(ids[0], FolderRole::Trash);
    s.bulk_selection = {ids[0], ids[1]};
  });
  p.list.layout_controls();
  EXPECT_TRUE(p.rect_of<target::Bulk>(p.list, trash)) << "one selected message outside Trash";

  p.write([&](mail::MailState& s) { s.bulk_selection = {ids[0]}; });
  p.list.layout_controls();
  // With every selected message in Trash, Purge replaces Trash rather than appearing beside it.
  EXPECT_TRUE(p.rect_of<target::Bulk>(p.list, purge));
  EXPECT_FALSE(p.rect_of<target::Bulk>(p.list, trash));
}

TEST(PaneLayout, ReaderStarButtonHoldsItsLabel) {
  struct Case {
    const char* name;
    bool starred;
    std::string_view label;
  };
  const std::vector<Case> cases = {
      {"unstarred", false, "Star"},
      {"starred", true, "Starred"},
  };
  for (const Case& c : cases) {
    Panes p;
    p.write([&](mail::MailState& s) {
      if (s.store().get(*s.selected)->starred != c.starred) s.store().toggle_starred(*s.selected);
    });
    p.reader.layout_controls();
    const Rect star = *p.rect_of<target::ReaderStar>(p.reader);
    // The label starts 30 px into the button, and each character advances the same amount.
    // "Starred" at 7 characters must still fit where "Star" at 4 does.
    const double label_right =
        star.x0 + 30 +
        zelk_ui::TestTextRenderer::advance(12, 1) * static_cast<double>(c.label.size());
    EXPECT_LE(label_right, star.x1) << c.name;
    // Mark unread always follows the star button with an 8 px gap, whatever the label's width.
    EXPECT_EQ(p.rect_of<target::MarkUnread>(p.reader)->x0, star.x1 + 8) << c.name;
  }
}

TEST(PaneLayout, ReaderToolbarIsCompactBelow480AndAbsentWithoutSelectionOrInBulkMode) {
  Panes p;
  // Reply starts 20 px inside the reader's left edge at 660 and is 78 px wide.
  EXPECT_EQ(*p.rect_of<target::Reply>(p.reader), (Rect{680, 12, 758, 44}));
  // Mark unread starts after the widths of the buttons before it plus gaps, at x 1020, and is 104
  // px wide.
  EXPECT_EQ(*p.rect_of<target::MarkUnread>(p.reader),
            (Rect{680 + 78 + 88 + 78 + 64 + 32, 12, 680 + 78 + 88 + 78 + 64 + 32 + 104, 44}));
  Panes::place(p.reader, {660, 0, 660 + 479, 800});
  // At 479 px the Archive button is compact, 38 px; at 480 px it takes its full 88.
  EXPECT_EQ(p.rect_of<target::Archive>(p.reader)->width(), 38);
  Panes::place(p.reader, {660, 0, 660 + 480, 800});
  EXPECT_EQ(p.rect_of<target::Archive>(p.reader)->width(), 88);

  p.write([](mail::MailState& s) { s.bulk_mode = true; });
  p.reader.layout_controls();
  // In bulk mode, as with no selection below, the reader offers no hits at all.
  EXPECT_TRUE(p.reader.hits().empty());
  p.write([](mail::MailState& s) {
    s.bulk_mode = false;
    s.selected.reset();
  });
  p.reader.layout_controls();
  EXPECT_TRUE(p.reader.hits().empty());
}

TEST(PaneLayout, SearchFieldKeepsItsMinimumWidthUnlessTheLeadingEdgeForcesIt) {
  Panes p;
  Panes::place(p.list, {0, 0, 300, 800});
  // 0.46 x 300 = 138, raised to 140; the leading edge 20 + 70 = 90 does not bind.
  const Rect field = *p.rect_of<target::SearchField>(p.list);
  EXPECT_EQ(field.width(), 140);
  Panes::place(p.list, {0, 0, 200, 800});
  // At 200 px, 0.46 × 200 = 92 is raised to the minimum, but the field still cannot start left of
  // 90.
  EXPECT_EQ(p.rect_of<target::SearchField>(p.list)->x0, 90);
}

TEST(PaneLayout, TheListTitleShowsEveryFolderNameInFullAndTheSearchFieldGivesWay) {
  Panes p;
  // The window's list at its default 1280 wide: 340 wide beside the 260 sidebar.
  Panes::place(p.list, {260, 0, 600, 800});
  for (const mail::FolderRole role : mail::kAllFolderRoles) {
    const std::string name(mail::folder_display_name(role));
    SCOPED_TRACE(name);
    p.write([&](mail::MailState& s) { s.select_folder(role); });
    const auto scene = p.paint(p.list);
    const auto* title = scene.find_text(name);
    ASSERT_NE(title, nullptr) << "the title is cut";
    // The title is measured at size 18 with weight 3 and must end at least 12 px before the field.
    const double title_end = title->text.origin.x + p.text.measure_weighted(name, 18, 3).width;
    const Rect field = *p.rect_of<target::SearchField>(p.list);
    EXPECT_LE(title_end + 12, field.x0);
    EXPECT_GE(field.width(), 100) << "the field keeps room for its magnifier and a few letters";
  }

  // Where even the smallest search field leaves too little room, the title is cut instead.
  Panes::place(p.list, {0, 0, 260, 800});
  p.write([](mail::MailState& s) { s.select_folder(mail::FolderRole::Starred); });
  const auto scene = p.paint(p.list);
  EXPECT_EQ(scene.find_text("Starred"), nullptr);
  EXPECT_GE(p.rect_of<target::SearchField>(p.list)->width(), 100);
}

// where computes the pointer position from the case's own fresh panes; an empty expected means no
// tooltip.
struct TooltipCase {
  const char* name;
  PaneKind pane;
  std::function<Point(Panes&)> where;
  std::optional<std::string> expected;
};

TEST(PaneTooltip, EachControlSaysWhatItDoes) {
  // Picks the pane by kind, so each locating lambda receives the pane whose hits it searches.
  const auto on = [](PaneKind kind, auto pick) {
    return [kind, pick](Panes& p) {
      Pane& pane = kind == PaneKind::MailSidebar ? p.sidebar
                   : kind == PaneKind::MailList  ? p.list
                                                 : p.reader;
      return pick(p, pane);
    };
  };
  const std::vector<TooltipCase> cases = {
      {"compose", PaneKind::MailSidebar,
       on(PaneKind::MailSidebar,
          [](Panes& p, Pane& s) { return centre(p.rect_of<target::Compose>(s)); }),
       "Compose (C)"},
      {"settings", PaneKind::MailSidebar,
       on(PaneKind::MailSidebar,
          [](Panes& p, Pane& s) { return centre(p.rect_of<target::AccountSettings>(s)); }),
       "Account settings"},
      {"chevron", PaneKind::MailSidebar,
       on(PaneKind::MailSidebar,
          [](Panes& p, Pane& s) { return centre(p.rect_of<target::ToggleAccount>(s)); }),
       "Expand or collapse account"},
      {"folder", PaneKind::MailSidebar,
       on(PaneKind::MailSidebar,
          [](Panes& p, Pane& s) { return centre(p.rect_of<target::OpenFolder>(s)); }),
       "Open folder"},
      {"refresh", PaneKind::MailList,
       on(PaneKind::MailList,
          [](Panes& p, Pane& s) { return centre(p.rect_of<target::Refresh>(s)); }),
       "Refresh (F5)"},
      {"search", PaneKind::MailList,
       on(PaneKind::MailList,
          [](Panes& p, Pane& s) { return centre(p.rect_of<target::SearchField>(s)); }),
       "Search mail (/ or Ctrl+F)"},
      {"bulk toggle", PaneKind::MailList,
       on(PaneKind::MailList,
          [](Panes& p, Pane& s) { return centre(p.rect_of<target::ToggleBulk>(s)); }),
       "Select messages for bulk actions (X)"},
      {"row", PaneKind::MailList,
       on(PaneKind::MailList,
          [](Panes& p, Pane& s) {
            const Rect r = *p.rect_of<target::OpenMessage>(s);
            return Point{r.x0 + 100, r.y0 + 10};
          }),
       "Open message"},
      {"star of an unstarred row", PaneKind::MailList,
       on(PaneKind::MailList,
          [](Panes& p, Pane& s) {
            // The first row is the project thread, whose newest message is not starred.
            return centre(p.rect_of<target::ToggleStar>(s));
          }),
       "Star (S)"},
      {"reader delete", PaneKind::MailReader,
       on(PaneKind::MailReader,
          [](Panes& p, Pane& s) { return centre(p.rect_of<target::Delete>(s)); }),
       "Delete (Delete)"},
      {"reader mark unread", PaneKind::MailReader,
       on(PaneKind::MailReader,
          [](Panes& p, Pane& s) { return centre(p.rect_of<target::MarkUnread>(s)); }),
       "Mark unread (U)"},
      {"nothing", PaneKind::MailList,
       on(PaneKind::MailList,
          [](Panes&, Pane&) {
            // (270, 50) is in the list header, below the search field (y 12–44) and above the rows
            // at 56, so no target is there.
            return Point{270, 50};
          }),
       std::nullopt},
  };
  for (const TooltipCase& c : cases) {
    // Fresh panes for each case. The tooltip follows the pointer stored in the shared state, not
    // an event.
    Panes p;
    const Point at = c.where(p);
    p.write([&](mail::MailState& s) { s.pointer = at; });
    Pane& pane = c.pane == PaneKind::MailSidebar ? p.sidebar
                 : c.pane == PaneKind::MailList  ? p.list
                                                 : p.reader;
    EXPECT_EQ(pane.tooltip(), c.expected) << c.name;
  }
}

TEST(PaneTooltip, DraftRowsAndStarredStateChangeTheText) {
  Panes p;
  const auto first = p.read([](const mail::MailState& s) { return s.visible_rows().front().id; });
  p.write([&](mail::MailState& s) {
    s.store().set_folder(first, FolderRole::Drafts);
    s.folder = FolderRole::Drafts;
    s.store().toggle_starred(first);
  });
  // The row now belongs to Drafts, and so does the folder, so layout is rerun before the row is
  // looked up.
  p.list.layout_controls();
  const Rect row = *p.rect_of<target::OpenMessage>(p.list);
  p.write([&](mail::MailState& s) { s.pointer = {row.x0 + 100, row.y0 + 10}; });
  // Over a draft row the tooltip offers editing rather than opening.
  EXPECT_EQ(p.list.tooltip(), "Edit draft");
  p.write([&](mail::MailState& s) { s.pointer = centre(p.rect_of<target::ToggleStar>(p.list)); });
  // The star was toggled on in the write above, so its tooltip offers to unstar.
  EXPECT_EQ(p.list.tooltip(), "Unstar (S)");
}

}  // namespace
