// The panes inside the whole application, run headless from the launch scenes as a user starts
// them, with the deterministic text renderer: what assistive technology is told, and what scripted
// clicks, swipes, typing and hovering do.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/mail_app.hpp"
#include "pane/pane.hpp"
#include "scenes/mail_launch_spec.hpp"
#include "ui/hosts/headless_host.hpp"
#include "ui/launch/run.hpp"
#include "ui/launch/session.hpp"
#include "ui/test_text.hpp"
#include "ui/widgets/nav_shell.hpp"
#include "ui/widgets/web_view_engine.hpp"

namespace {

using zelk_ui::AccessNode;
using zelk_ui::AccessRole;
using zelk_ui::Point;

struct Scene {
  std::unique_ptr<zelk_ui::launch::Session> session;
  std::unique_ptr<zelk_ui::hosts::HeadlessHost> host;

  explicit Scene(const std::string& name) {
    zelk_ui::launch::LaunchOptions options;
    options.scene = name;
    options.headless = true;
    auto built = zelk_ui::launch::build_session(mail::scenes::mail_launch_spec(), options);
    if (!built) throw std::runtime_error(built.error());
    session = std::move(*built);
    host = std::make_unique<zelk_ui::hosts::HeadlessHost>(
        *session, std::make_unique<zelk_ui::TestTextRenderer>());
    host->draw_frame();
  }
  AccessNode tree() const { return *zelk_ui::accessibility_tree(session->loop->root()); }
  mail::app::MailApp& app() { return dynamic_cast<mail::app::MailApp&>(session->loop->root()); }
  mail::pane::Pane& reader() { return dynamic_cast<mail::pane::Pane&>(app().shell().detail()); }
  template <class F>
  decltype(auto) read(F&& f) {
    return app().state().read(std::forward<F>(f));
  }

  void move(Point p) {
    host->dispatch(zelk_ui::PointerMove{p}, {});
    host->draw_frame();
  }
  void button(zelk_ui::PointerButtonKind kind, zelk_ui::ButtonState state) {
    host->dispatch(zelk_ui::PointerButton{kind, state}, {});
    host->draw_frame();
  }
  void click(Point p, zelk_ui::PointerButtonKind kind = zelk_ui::PointerButtonKind::Primary) {
    move(p);
    button(kind, zelk_ui::ButtonState::Pressed);
    button(kind, zelk_ui::ButtonState::Released);
  }
  void swipe(Point from, double dx) {
    move(from);
    button(zelk_ui::PointerButtonKind::Primary, zelk_ui::ButtonState::Pressed);
    move({from.x + dx / 2, from.y});
    move({from.x + dx, from.y});
    button(zelk_ui::PointerButtonKind::Primary, zelk_ui::ButtonState::Released);
  }
  // The host lost the pointer: the window lost the focus, or the pointer left it with the button
  // held and its release went elsewhere.
  void lose_pointer() {
    host->dispatch(zelk_ui::PointerLost{}, {});
    host->draw_frame();
  }
  void type(std::string_view text) {
    for (const char c : text) {
      host->dispatch(zelk_ui::KeyEvent{zelk_ui::KeyState::Pressed, std::string(1, c)}, {});
    }
    host->draw_frame();
  }
  void key(zelk_ui::NamedKey k) {
    host->dispatch(zelk_ui::KeyEvent{zelk_ui::KeyState::Pressed, k}, {});
    host->dispatch(zelk_ui::KeyEvent{zelk_ui::KeyState::Released, k}, {});
    host->draw_frame();
  }
};

const AccessNode* child(const AccessNode& node, AccessRole role) {
  for (const AccessNode& c : node.children()) {
    if (c.role() == role) return &c;
  }
  return nullptr;
}

std::vector<const AccessNode*> children(const AccessNode& node, AccessRole role) {
  std::vector<const AccessNode*> out;
  for (const AccessNode& c : node.children()) {
    if (c.role() == role) out.push_back(&c);
  }
  return out;
}

TEST(PaneScenes, FoldersAndListAreDescribedInEveryWidth) {
  for (const std::string name : {"wide", "mid", "narrow"}) {
    SCOPED_TRACE(name);
    Scene scene(name);
    const AccessNode tree = scene.tree();
    const AccessNode* folders = child(tree, AccessRole::Tree);
    if (name == "narrow") {
      EXPECT_EQ(folders, nullptr) << "a narrow window describes only the list";
    } else {
      ASSERT_NE(folders, nullptr);
      EXPECT_EQ(folders->label(), "Mail folders");
      ASSERT_EQ(folders->children().size(), 2u);
      const AccessNode& you = folders->children()[0];
      EXPECT_EQ(you.label(), "You");
      EXPECT_EQ(you.states().expanded, zelk_ui::Tristate::Yes);
      std::vector<std::string> labels;
      for (const AccessNode& f : you.children()) labels.push_back(f.label());
      EXPECT_EQ(labels, (std::vector<std::string>{"Inbox", "Starred", "Sent", "Drafts", "Archive",
                                                  "Junk", "Trash"}));
      EXPECT_EQ(you.children()[0].semantic_id(), "mail.folder:0:inbox");
      EXPECT_TRUE(you.children()[0].states().selected);
      EXPECT_EQ(folders->children()[1].states().expanded, zelk_ui::Tristate::No);
      EXPECT_TRUE(folders->children()[1].children().empty());
    }
    EXPECT_EQ(scene.read([](const mail::MailState& s) {
      return s.store().unread_count(mail::FolderRole::Inbox);
    }),
              6u);
    const AccessNode* list = child(tree, AccessRole::List);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->label(), "Inbox messages");
    const auto items = children(*list, AccessRole::ListItem);
    ASSERT_EQ(items.size(), 9u);
    const auto thread = std::ranges::find_if(items, [](const AccessNode* n) {
      return n->description() == "3 messages in this conversation";
    });
    EXPECT_NE(thread, items.end());
    // Rows are 79 high under a 56 header with the deterministic text renderer.
    ASSERT_TRUE(items[0]->bounds());
    EXPECT_EQ(items[0]->bounds()->y0, 56);
    EXPECT_EQ(items[0]->bounds()->height(), 79);
    EXPECT_EQ(items[1]->bounds()->y0, 56 + 79);
    EXPECT_EQ(items[0]->position()->set_size, 9u);
  }
}

TEST(PaneScenes, TheReaderDescribesTheConversationAndItsAttachment) {
  Scene scene("wide");
  const AccessNode tree = scene.tree();
  const AccessNode* doc = child(tree, AccessRole::Document);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->label(), "Reading: Re: Spatial index rollout plan");
  EXPECT_TRUE(doc->description()->find("3 messages in this conversation") != std::string::npos);
  const auto articles = children(*doc, AccessRole::Article);
  ASSERT_EQ(articles.size(), 3u);
  EXPECT_EQ(articles[0]->label(), "From Mara Lindqvist");
  EXPECT_EQ(articles[2]->label(), "From Ines Achterberg");
  const AccessNode* toolbar = child(*doc, AccessRole::Toolbar);
  ASSERT_NE(toolbar, nullptr);
  EXPECT_EQ(toolbar->label(), "Message actions");
  ASSERT_EQ(toolbar->children().size(), 5u);
  EXPECT_TRUE(toolbar->children()[0].semantic_id()->starts_with("mail.reader:"));
  EXPECT_TRUE(toolbar->children()[0].semantic_id()->ends_with(":reply"));
  const AccessNode* pdf = child(*doc, AccessRole::Button);
  ASSERT_NE(pdf, nullptr);
  EXPECT_EQ(pdf->label(), "Save attachment rollout-gantt.pdf (180 KB)");
  EXPECT_TRUE(pdf->states().disabled);
  EXPECT_EQ(pdf->description(), "Download this attachment before saving it");
}

TEST(PaneScenes, ScriptedClicksSwipesAndTheContextMenu) {
  Scene scene("wide");
  const auto rows = scene.read([](const mail::MailState& s) { return s.visible_rows(); });
  const auto row_point = [&](std::size_t i) {
    return Point{420, 56 + 79 * static_cast<double>(i) + 20};
  };
  // The second row, the unread build report, opens and is marked read.
  scene.click(row_point(1));
  scene.read([&](const mail::MailState& s) {
    EXPECT_EQ(s.selected, rows[1].id);
    EXPECT_TRUE(s.store().get(rows[1].id)->read);
  });
  EXPECT_EQ(child(scene.tree(), AccessRole::Document)->label(),
            "Reading: Build #4821 failed on main");

  scene.swipe(row_point(0), -71.9);
  EXPECT_EQ(scene.read([&](const mail::MailState& s) { return s.store().get(rows[0].id)->folder; }),
            mail::FolderRole::Inbox);
  scene.swipe(row_point(0), -72);
  EXPECT_EQ(scene.read([&](const mail::MailState& s) { return s.store().get(rows[0].id)->folder; }),
            mail::FolderRole::Archive);

  scene.click(row_point(0), zelk_ui::PointerButtonKind::Other);
  const AccessNode tree = scene.tree();
  EXPECT_EQ(tree.role(), AccessRole::Menu);
  EXPECT_EQ(tree.label(), "Message actions");
}

// The narrow window: a row clicked opens the reader, whose pane takes the release. Back at the
// list, a pointer moved with no button held must not drag that row, and the next click must not
// throw it away. (Swipes that are released on the list: ScriptedClicksSwipesAndTheContextMenu.)
TEST(PaneScenes, ARowPressEndsWithItsReleaseWhereverThatLands) {
  Scene scene("narrow");
  mail::pane::Pane& list = dynamic_cast<mail::pane::Pane&>(scene.app().shell().list());
  const auto rect_of = [&](auto wanted) -> std::optional<zelk_ui::Rect> {
    for (const mail::pane::PaneHit& hit : list.hits()) {
      if (std::holds_alternative<decltype(wanted)>(hit.target)) return hit.rect;
    }
    return std::nullopt;
  };
  const auto row = rect_of(mail::pane::target::OpenMessage{});
  ASSERT_TRUE(row);
  const Point start = row->center();
  const base::Uuid id = *list.message_at(start);
  const auto folder = [&] {
    return scene.read([&](const mail::MailState& s) { return s.store().get(id)->folder; });
  };

  scene.click(start);
  scene.host->wait(std::chrono::milliseconds(600));
  ASSERT_TRUE(scene.app().shell().shows_detail());
  scene.click(scene.app().shell().back_rect().center());
  scene.host->wait(std::chrono::milliseconds(600));
  ASSERT_FALSE(scene.app().shell().shows_detail());

  const auto search = rect_of(mail::pane::target::SearchField{});
  ASSERT_TRUE(search);
  for (int step = 1; step <= 4; ++step) {
    const double t = step / 4.0;
    scene.move({start.x + (search->center().x - start.x) * t + 80 * t,
                start.y + (search->center().y - start.y) * t});
    EXPECT_FALSE(list.drag()) << "no button is held: step " << step;
  }
  scene.click(search->center());
  EXPECT_FALSE(list.drag());
  EXPECT_EQ(folder(), mail::FolderRole::Inbox);
  scene.key(zelk_ui::NamedKey::Escape);  // out of the search field

  // A press held while the window covers the list with another surface ends there too.
  scene.move(start);
  scene.button(zelk_ui::PointerButtonKind::Primary, zelk_ui::ButtonState::Pressed);
  scene.type("?");
  scene.move({start.x + 100, start.y});
  scene.key(zelk_ui::NamedKey::Escape);
  scene.move({start.x + 120, start.y});
  scene.button(zelk_ui::PointerButtonKind::Primary, zelk_ui::ButtonState::Released);
  EXPECT_EQ(folder(), mail::FolderRole::Inbox);
}

// A press whose pointer the host lost ends there: whatever moves and releases follow swipe nothing,
// and the next press works as before.
TEST(PaneScenes, ALostPointerEndsARowPressAndItsSwipe) {
  struct Case {
    const char* name;
    double before_loss;  // how far the pointer dragged the row before the loss
    double after_loss;   // where it moved to afterwards, held or not, before a release
  };
  // The wide window: a narrow one opens the pressed row's message, and the list's move away
  // already ends the press.
  const Case cases[] = {
      {"lost mid-swipe towards Archive", -100, -140},
      {"lost mid-swipe towards Trash", 100, 140},
      {"lost past the threshold and released back inside it", -100, -20},
      {"lost before the drag began", -3, -120},
  };
  for (const Case& c : cases) {
    Scene scene("wide");
    mail::pane::Pane& list = dynamic_cast<mail::pane::Pane&>(scene.app().shell().list());
    std::optional<zelk_ui::Rect> row;
    for (const mail::pane::PaneHit& hit : list.hits()) {
      if (std::holds_alternative<mail::pane::target::OpenMessage>(hit.target)) {
        row = hit.rect;
        break;
      }
    }
    ASSERT_TRUE(row) << c.name;
    const Point start = row->center();
    const base::Uuid id = *list.message_at(start);
    const auto folder = [&] {
      return scene.read([&](const mail::MailState& s) { return s.store().get(id)->folder; });
    };

    scene.move(start);
    scene.button(zelk_ui::PointerButtonKind::Primary, zelk_ui::ButtonState::Pressed);
    scene.move({start.x + c.before_loss, start.y});
    EXPECT_EQ(list.drag().has_value(), std::abs(c.before_loss) > 6) << c.name;
    scene.lose_pointer();
    EXPECT_FALSE(list.drag()) << c.name << ": the row is back in place";
    scene.move({start.x + c.after_loss, start.y});
    EXPECT_FALSE(list.drag()) << c.name << ": a move after the loss drags nothing";
    scene.button(zelk_ui::PointerButtonKind::Primary, zelk_ui::ButtonState::Released);
    EXPECT_FALSE(list.drag()) << c.name;
    EXPECT_EQ(folder(), mail::FolderRole::Inbox) << c.name;

    scene.swipe(start, -100);
    EXPECT_EQ(folder(), mail::FolderRole::Archive) << c.name << ": the next swipe still archives";
  }

  // A held button ends the same way: the narrow reader's back button released after a loss does
  // not go back.
  Scene detail("narrow_detail");
  ASSERT_TRUE(detail.app().shell().shows_detail());
  detail.move(detail.app().shell().back_rect().center());
  detail.button(zelk_ui::PointerButtonKind::Primary, zelk_ui::ButtonState::Pressed);
  detail.lose_pointer();
  detail.button(zelk_ui::PointerButtonKind::Primary, zelk_ui::ButtonState::Released);
  EXPECT_TRUE(detail.app().shell().shows_detail());
}

TEST(PaneScenes, TypingSearchesAndEscapeLeavesTheField) {
  Scene scene("wide");
  scene.click({480, 28});  // the search field
  ASSERT_TRUE(scene.read([](const mail::MailState& s) { return s.search_focused; }));
  scene.type("spatial");
  const AccessNode tree = scene.tree();
  const AccessNode* list = child(tree, AccessRole::List);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->label(), "Search results in Inbox");
  EXPECT_EQ(children(*list, AccessRole::ListItem).size(), 5u);
  scene.key(zelk_ui::NamedKey::Escape);
  scene.read([](const mail::MailState& s) {
    EXPECT_FALSE(s.search_focused);
    EXPECT_EQ(s.search_query, "spatial");
  });
}

TEST(PaneScenes, HoveringTheComposePillShowsItsShortcut) {
  Scene scene("wide");
  scene.move({130, 76});
  scene.host->wait(std::chrono::milliseconds(800));
  EXPECT_EQ(scene.session->loop->shown_tooltip(), "Compose (C)");
}

TEST(PaneScenes, APaneUnderASheetOrTheComposerShowsNoTooltip) {
  // A list row lies under the pointer in each, behind the surface drawn over the panes.
  for (const std::string name : {"setup", "compose"}) {
    Scene scene(name);
    scene.move({430, 200});
    scene.host->wait(std::chrono::milliseconds(800));
    EXPECT_EQ(scene.session->loop->shown_tooltip(), std::nullopt) << name;
  }
}

TEST(PaneScenes, HtmlMailShowsTheSafeTextAndSendsTheRulesBeforeTheDocument) {
  Scene scene("html_mail");
  const AccessNode tree = scene.tree();
  const AccessNode* doc = child(tree, AccessRole::Document);
  ASSERT_NE(doc, nullptr);
  const AccessNode* banner = child(*doc, AccessRole::Label);
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->label(), "Safe text version · Rich HTML unavailable");
  const auto articles = children(*doc, AccessRole::Article);
  ASSERT_EQ(articles.size(), 1u);
  EXPECT_NE(articles[0]->value()->find("THE MAPMAKER'S DIGEST"), std::string::npos);
  const zelk_ui::TestEngine* engine = scene.reader().html_engine();
  ASSERT_NE(engine, nullptr);
  ASSERT_EQ(engine->commands().size(), 2u);
  EXPECT_TRUE(std::holds_alternative<zelk_ui::web::ContentBlocker>(engine->commands()[0]));
  EXPECT_TRUE(std::holds_alternative<zelk_ui::web::LoadUrl>(engine->commands()[1]));
  EXPECT_TRUE(engine->refused_navigations().empty());
}

TEST(PaneScenes, PreviewKeepsTheMessageUnreadAndNarrowDetailShowsOnlyTheReader) {
  Scene preview("preview");
  const AccessNode preview_tree = preview.tree();
  const AccessNode* doc = child(preview_tree, AccessRole::Document);
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->description()->ends_with("; previewing without changing its read state"));
  preview.read([](const mail::MailState& s) {
    ASSERT_TRUE(s.previewing);
    EXPECT_FALSE(s.store().get(*s.previewing)->read);
  });

  Scene narrow("narrow_detail");
  const AccessNode tree = narrow.tree();
  EXPECT_EQ(child(tree, AccessRole::List), nullptr);
  const AccessNode* reader = child(tree, AccessRole::Document);
  ASSERT_NE(reader, nullptr);
  const AccessNode* toolbar = child(*reader, AccessRole::Toolbar);
  ASSERT_NE(toolbar, nullptr);
  EXPECT_EQ(toolbar->children()[0].bounds()->width(), 38) << "the compact toolbar";
}

TEST(PaneScenes, BulkShowsTheToolbarWithTwoSelected) {
  Scene scene("bulk");
  const AccessNode tree = scene.tree();
  const AccessNode* list = child(tree, AccessRole::List);
  ASSERT_NE(list, nullptr);
  const AccessNode* bar = child(*list, AccessRole::Toolbar);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->label(), "2 selected");
  ASSERT_EQ(bar->children().size(), 5u);
  EXPECT_EQ(bar->children()[4].label(), "Move selected messages to Trash");
  EXPECT_EQ(bar->children()[4].semantic_id(), "mail.bulk:delete");
  const AccessNode* group = child(tree, AccessRole::Group);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->label(), "2 selected");
}

}  // namespace

namespace {

TEST(PaneScenes, RefreshWithoutAnEngineClaimsNoSync) {
  Scene scene("wide");
  ASSERT_FALSE(scene.app().has_engine());
  scene.click({596, 28});  // the refresh button
  EXPECT_FALSE(scene.read([](const mail::MailState& s) { return s.status; }).has_value());
}

}  // namespace
