/*
 * Exercises WebView against a TestEngine that records what it is sent. The tests expect four
 * things: each command sent to the view reaches the engine in order; the engine keeps the view on
 * the data URL it was loaded with and logs each refused navigation with who asked for it; the
 * refusal and command logs are both capped at kHistoryLimit; and pointer input reaches the page
 * only inside its viewport, while keys never reach it.
 */
#include "ui/widgets/web_view.hpp"

#include <gtest/gtest.h>

#include "widget_host.hpp"

namespace zelk_ui {
namespace {

using web::ContentBlocker;
using web::LoadUrl;
using web::NavigationSource;
using web::RefusedNavigation;

// Builds a ContentBlocker command that holds the given rule text.
ContentBlocker rules(std::string text) {
  return {std::make_shared<const std::string>(std::move(text))};
}

// Rule sets and loads both arrive in the order they were sent, and the last load becomes the
// pinned URL.
TEST(WebView, EngineRecordsEveryCommandInOrder) {
  auto engine = std::make_shared<TestEngine>();
  auto view = WebView(engine).with_test_id("mail_html_body");
  const std::string first = "data:text/html;charset=utf-8;base64,PGI+YTwvYj4=";
  const std::string second = "data:text/html;charset=utf-8;base64,PGk+YjwvaT4=";
  view.send(rules(R"([{"trigger":{"url-filter":"^https?://"},"action":{"type":"block"}}])"));
  view.send(LoadUrl{first});
  view.send(rules("[]"));
  view.send(LoadUrl{second});
  const std::vector<web::Command> expected = {
      rules(R"([{"trigger":{"url-filter":"^https?://"},"action":{"type":"block"}}])"),
      LoadUrl{first}, rules("[]"), LoadUrl{second}};
  EXPECT_EQ(engine->commands(), expected);
  EXPECT_EQ(engine->pinned_url(), second);
  // The test id serves as both the widget id and the accessibility semantic id.
  EXPECT_EQ(view.widget_id(), "mail_html_body");
  EXPECT_EQ(view.accessibility()->semantic_id(), "mail_html_body");
}

TEST(WebView, StaysOnTheDataUrlItWasGiven) {
  auto engine = std::make_shared<TestEngine>();
  WebView view(engine);
  const std::string doc = "data:text/html,<a href=https://tracker.example/>x</a>";
  // Before any document, nothing can be navigated to.
  EXPECT_FALSE(engine->request_navigation(doc));
  view.send(LoadUrl{doc});

  struct Case {
    const char* name;
    std::string url;
    bool allowed;
  };
  // Only a reload of the pinned document is allowed; every other URL is refused, another data
  // document included.
  const Case cases[] = {
      {"a link to the network", "https://tracker.example/", false},
      {"plain http", "http://example.com/", false},
      {"a script URL", "javascript:alert(1)", false},
      {"another data document", "data:text/html,<p>phish</p>", false},
      {"the same document again (a reload)", doc, true},
  };
  for (const auto& c : cases) EXPECT_EQ(engine->request_navigation(c.url), c.allowed) << c.name;

  // The owner cannot point the view at the network either; the pinned document stays.
  view.send(LoadUrl{"https://example.com/"});
  // A data URL with an upper-case scheme is accepted and becomes the new pinned document.
  view.send(LoadUrl{"DATA:text/plain,upper-case scheme"});
  EXPECT_EQ(engine->pinned_url(), "DATA:text/plain,upper-case scheme");

  // Refusals keep their order and record whether page content or the owner asked; the first entry
  // is the request made before any document was loaded.
  const std::vector<RefusedNavigation> refused = {
      {doc, NavigationSource::Content},
      {"https://tracker.example/", NavigationSource::Content},
      {"http://example.com/", NavigationSource::Content},
      {"javascript:alert(1)", NavigationSource::Content},
      {"data:text/html,<p>phish</p>", NavigationSource::Content},
      {"https://example.com/", NavigationSource::Owner},
  };
  EXPECT_EQ(engine->refused_navigations(), refused);
  // The two loads of doc are the first send and the allowed reload; the owner's refused network
  // load never reaches the command log.
  const std::vector<web::Command> ran = {LoadUrl{doc}, LoadUrl{doc},
                                         LoadUrl{"DATA:text/plain,upper-case scheme"}};
  EXPECT_EQ(engine->commands(), ran);
}

// Every round adds one refusal and one allowed reload, so both logs overflow and must keep only
// their newest kHistoryLimit entries.
TEST(WebView, KeepsOnlyTheLatestHistoryOfAPageThatNeverStopsNavigating) {
  auto engine = std::make_shared<TestEngine>();
  WebView view(engine);
  const std::string doc =
      "data:text/html,<meta http-equiv=refresh content=0;url=https://x.example/>";
  view.send(LoadUrl{doc});
  // Ten times the limit, so each log overflows many times over.
  const std::size_t rounds = 10 * WebViewEngine::kHistoryLimit;
  for (std::size_t i = 0; i < rounds; ++i) {
    engine->request_navigation("https://x.example/" + std::to_string(i));
    engine->request_navigation(doc);
  }
  ASSERT_EQ(engine->refused_navigations().size(), WebViewEngine::kHistoryLimit);
  // The newest refusal kept is the one from the last round.
  EXPECT_EQ(engine->refused_navigations().back().url,
            "https://x.example/" + std::to_string(rounds - 1));
  ASSERT_EQ(engine->commands().size(), WebViewEngine::kHistoryLimit);
  EXPECT_EQ(engine->commands().back(), web::Command{LoadUrl{doc}});
  EXPECT_EQ(engine->pinned_url(), doc);
}

TEST(WebView, PaintsAndTakesPointerInputInsideItsViewportOnly) {
  auto engine = std::make_shared<TestEngine>();
  // At scale 2.0 the host doubles logical positions before dispatch, yet the engine's viewport and
  // the view's bounds stay in logical pixels.
  testing::WidgetHost host(std::make_unique<WebView>(engine), {400, 300}, 2.0);
  auto& view = host.root<WebView>();
  host.frame();
  EXPECT_EQ(engine->viewport(), (Rect{0, 0, 400, 300}));
  EXPECT_EQ(engine->draws(), 1);

  host.move({150, 100});
  host.host().dispatch(Scroll{LineDelta{0, -2}}, {});
  host.type("j");
  host.move({450, 20});  // outside: the page no longer sees the pointer
  host.host().dispatch(Scroll{LineDelta{0, 1}}, {});
  // Only two events reach the page, the move inside and the first scroll; the typed key, the move
  // outside and the later scroll do not.
  EXPECT_EQ(engine->events().size(), 2u);
  EXPECT_EQ(engine->events()[1], describe(Event{Scroll{LineDelta{0, -2}}}));
  EXPECT_EQ(view.bounds_rect(), (Rect{0, 0, 400, 300}));
  // The page never gets the keyboard, and never claims input it did not consume.
  EXPECT_FALSE(host.type("k"));
}

}  // namespace
}  // namespace zelk_ui
