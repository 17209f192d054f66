#pragma once
// The engine behind a web view, and the rule every engine obeys: a view shows exactly the data:
// URL its owner loaded. The owner's load of any other URL, and every top-level navigation that
// content asks for (a link, a refresh, a script), is refused and recorded; nothing a message
// contains can take the view to the network or to another document.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/event.hpp"
#include "ui/geometry.hpp"

namespace zelk_ui {

class Scene;
struct Theme;

namespace web {

// Content-blocker rules (a JSON rule list), shared because engines keep them for later loads.
struct ContentBlocker {
  std::shared_ptr<const std::string> rules;
  friend bool operator==(const ContentBlocker& a, const ContentBlocker& b) {
    return (a.rules ? *a.rules : std::string()) == (b.rules ? *b.rules : std::string());
  }
};

struct LoadUrl {
  std::string url;
  friend bool operator==(const LoadUrl&, const LoadUrl&) = default;
};

using Command = std::variant<ContentBlocker, LoadUrl>;

enum class NavigationSource : std::uint8_t { Owner, Content };

struct RefusedNavigation {
  std::string url;
  NavigationSource source = NavigationSource::Content;
  friend bool operator==(const RefusedNavigation&, const RefusedNavigation&) = default;
};

}  // namespace web

class WebViewEngine {
 public:
  // How many refused navigations, and a test engine's commands and events, are kept: a view lives
  // as long as the window, and a page may ask to navigate without end.
  static constexpr std::size_t kHistoryLimit = 64;

  virtual ~WebViewEngine() = default;

  // The owner's commands. A LoadUrl that is not a data: URL is refused and recorded.
  void send(web::Command command);
  // What content asks for; allowed only back to the document on show.
  bool request_navigation(std::string_view url);

  const std::optional<std::string>& pinned_url() const { return pinned_; }
  // The latest refusals, oldest first.
  const std::vector<web::RefusedNavigation>& refused_navigations() const { return refused_; }

  virtual void set_viewport(const Rect& viewport, double scale) = 0;
  virtual void draw(Scene& scene, const Affine& transform, const Theme& theme) = 0;
  // Input already known to be over the viewport; answers whether the page consumed it.
  virtual bool handle_event(const Event& event, const Modifiers& modifiers, double scale) = 0;
  virtual bool needs_animation_frame() const { return false; }

 protected:
  // Runs a command that passed the rules.
  virtual void execute(const web::Command& command) = 0;

 private:
  std::optional<std::string> pinned_;
  std::vector<web::RefusedNavigation> refused_;
};

// The engine of tests and of builds without a real one: it records the latest commands it runs,
// the viewport and the latest input it gets, and paints a plain surface.
class TestEngine final : public WebViewEngine {
 public:
  const std::vector<web::Command>& commands() const { return commands_; }
  const std::optional<Rect>& viewport() const { return viewport_; }
  const std::vector<std::string>& events() const { return events_; }
  int draws() const { return draws_; }

  void set_viewport(const Rect& viewport, double scale) override;
  void draw(Scene& scene, const Affine& transform, const Theme& theme) override;
  bool handle_event(const Event& event, const Modifiers& modifiers, double scale) override;

 protected:
  void execute(const web::Command& command) override;

 private:
  std::vector<web::Command> commands_;
  std::optional<Rect> viewport_;
  double scale_ = 1.0;
  std::vector<std::string> events_;
  int draws_ = 0;
};

}  // namespace zelk_ui
