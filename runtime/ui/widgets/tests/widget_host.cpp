/*
 * Builds a one-scene launch session around a single widget and runs it in a HeadlessHost with the
 * test text renderer. It then offers helpers that turn logical pointer positions and key presses
 * into the events a window would send. The key helpers return the frame loop's handled answer for
 * the press and then send the release through the host. RecordingPane writes its bounds and a
 * description of each event into a PaneLog that the caller owns.
 */
#include "widget_host.hpp"

#include "base/fatal.hpp"
#include "ui/test_text.hpp"

namespace zelk_ui::testing {

WidgetHost::WidgetHost(std::unique_ptr<Widget> root, Size window, double scale) {
  // The widget lives in a shared box so the copyable build_scene lambda can move it out when the
  // session builds the scene; later calls would find the box empty.
  auto widget = std::make_shared<std::unique_ptr<Widget>>(std::move(root));
  launch::LaunchSpec spec;
  spec.app_id = "so.zelk.widgets-test";
  spec.scenes = {"test"};
  spec.build_scene = [widget](const launch::LaunchContext&) {
    return launch::SceneRecord{std::move(*widget)};
  };
  spec.window_size = [window](const launch::LaunchContext&) {
    return std::pair{static_cast<std::uint32_t>(window.width),
                     static_cast<std::uint32_t>(window.height)};
  };
  launch::LaunchOptions options;
  options.scene = "test";
  options.scale = scale;
  auto session = launch::build_session(spec, options);
  // If the session fails to build, its error goes to base::fatal.
  if (!session) base::fatal("test session: " + session.error());
  session_ = std::move(*session);
  // The host runs on the session just stored and draws text with the deterministic test renderer.
  host_ = std::make_unique<hosts::HeadlessHost>(*session_, std::make_unique<TestTextRenderer>());
}

void WidgetHost::move(Point logical) {
  // Converts logical to physical pixels; at scale 2.0, logical (150, 100) is dispatched as (300,
  // 200).
  const double s = host_->loop().scale();
  host_->dispatch(PointerMove{Point{logical.x * s, logical.y * s}}, {});
}

void WidgetHost::click(Point logical) {
  move(logical);
  host_->dispatch(PointerButton{PointerButtonKind::Primary, ButtonState::Pressed}, {});
  host_->dispatch(PointerButton{PointerButtonKind::Primary, ButtonState::Released}, {});
}

bool WidgetHost::key(NamedKey key, Modifiers modifiers) {
  // The press goes straight to the loop so its handled answer can be returned; the release uses
  // the host's normal dispatch, and its result is dropped.
  const bool handled =
      host_->loop().dispatch(KeyEvent{KeyState::Pressed, key}, modifiers, host_->now());
  host_->dispatch(KeyEvent{KeyState::Released, key}, modifiers);
  return handled;
}

bool WidgetHost::type(std::string_view text, Modifiers modifiers) {
  // Same as key(), but carries the typed text instead of a named key.
  const bool handled = host_->loop().dispatch(KeyEvent{KeyState::Pressed, std::string(text)},
                                              modifiers, host_->now());
  host_->dispatch(KeyEvent{KeyState::Released, std::string(text)}, modifiers);
  return handled;
}

void RecordingPane::apply_layout(const LayoutTree& tree, NodeId node, double x, double y) {
  if (auto l = tree.layout(node)) {
    // Layout offsets are relative to the parent origin (x, y), so adding them gives absolute
    // bounds.
    log_.bounds = {x + l->x, y + l->y, x + l->x + l->width, y + l->y + l->height};
  }
}

void RecordingPane::handle_event(const Event& event, const Modifiers&, zelk_document::Document&,
                                 bool& handled, double) {
  log_.events.push_back(describe(event));
  // Every event is logged, but only key presses are marked handled, and only when consume_keys is
  // set.
  if (const auto* key = std::get_if<KeyEvent>(&event); key && consume_keys && key->pressed()) {
    handled = true;
  }
}

}  // namespace zelk_ui::testing
