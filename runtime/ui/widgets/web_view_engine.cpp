/*
 * Enforces the navigation rule in the engine base class, so a concrete engine only receives
 * commands through execute after the checks have passed. Refusals from the owner and from content
 * go into one bounded history. The test engine keeps what it receives in histories bounded the
 * same way.
 */
#include "ui/widgets/web_view_engine.hpp"

#include "ui/scene.hpp"
#include "ui/theme.hpp"

namespace zelk_ui {

namespace {

bool is_data_url(std::string_view url) {
  // RFC 2397; the scheme is case-insensitive (RFC 3986 3.1).
  if (url.size() < 5) return false;
  const std::string_view scheme = url.substr(0, 5);
  for (std::size_t i = 0; i < 5; ++i) {
    // OR-ing 0x20 lowercases the four letters, so "DATA:" or "Data:" match; the colon at index 4
    // is compared exactly.
    const char c = static_cast<char>(scheme[i] | (i < 4 ? 0x20 : 0));
    if (c != "data:"[i]) return false;
  }
  return true;
}

template <class T>
void record(std::vector<T>& history, T item) {
  // Drops the oldest entries so that after the push the size is exactly the limit: with 64 kept,
  // one is erased and the new item makes 64 again.
  if (history.size() >= WebViewEngine::kHistoryLimit) {
    history.erase(history.begin(),
                  history.begin() + static_cast<std::ptrdiff_t>(history.size() -
                                                                WebViewEngine::kHistoryLimit + 1));
  }
  history.push_back(std::move(item));
}

}  // namespace

void WebViewEngine::send(web::Command command) {
  if (const auto* load = std::get_if<web::LoadUrl>(&command)) {
    if (!is_data_url(load->url)) {
      record(refused_, web::RefusedNavigation{load->url, web::NavigationSource::Owner});
      return;
    }
    // The pin is set before execute, so a reload the page asks for later is checked against this
    // URL; a refused load leaves the previous pin in place.
    pinned_ = load->url;
  }
  execute(command);
}

bool WebViewEngine::request_navigation(std::string_view url) {
  // Only the exact pinned string passes; before any data: load there is no pin, and every request
  // is refused.
  if (pinned_ && url == *pinned_) {
    execute(web::LoadUrl{std::string(url)});
    return true;
  }
  record(refused_, web::RefusedNavigation{std::string(url), web::NavigationSource::Content});
  return false;
}

void TestEngine::execute(const web::Command& command) {
  record(commands_, command);
}

void TestEngine::set_viewport(const Rect& viewport, double scale) {
  viewport_ = viewport;
  scale_ = scale;
}

void TestEngine::draw(Scene& scene, const Affine& transform, const Theme& theme) {
  // Counted even when there is no viewport and nothing is painted.
  ++draws_;
  if (viewport_ && !viewport_->is_empty()) {
    scene.fill_rect(transform, *viewport_, theme.panel_background);
  }
}

bool TestEngine::handle_event(const Event& event, const Modifiers&, double) {
  record(events_, describe(event));
  return false;
}

}  // namespace zelk_ui
