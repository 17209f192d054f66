#pragma once
// Runs one widget as the root of a headless session with the deterministic text renderer, so the
// widget tests go through the same frame loop, layout and dispatch as a real window.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ui/hosts/headless_host.hpp"
#include "ui/launch/session.hpp"
#include "ui/widget.hpp"

namespace zelk_ui {
inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.x0 << ", " << r.y0 << ", " << r.x1 << ", " << r.y1 << ")";
}
}  // namespace zelk_ui

namespace zelk_ui::testing {

class WidgetHost {
 public:
  WidgetHost(std::unique_ptr<Widget> root, Size window, double scale = 1.0);

  template <class W>
  W& root() {
    return static_cast<W&>(host_->loop().root());
  }
  hosts::HeadlessHost& host() { return *host_; }
  void frame() { host_->draw_frame(); }
  void resize(Size window) { host_->loop().resize(window, host_->loop().scale()); }
  // Logical pixels in, physical pixels out, as a window would deliver them.
  void move(Point logical);
  void click(Point logical);
  // Press and release; answers whether the press was handled.
  bool key(NamedKey key, Modifiers modifiers = {});
  bool type(std::string_view text, Modifiers modifiers = {});

 private:
  std::unique_ptr<launch::Session> session_;
  std::unique_ptr<hosts::HeadlessHost> host_;
};

// A pane stand-in that records what the shell hands it.
struct PaneLog {
  std::vector<std::string> events;
  int syncs = 0;
  int draws = 0;
  Rect bounds;
  Affine last_transform;
};

class RecordingPane final : public Widget {
 public:
  RecordingPane(std::string name, PaneLog& log) : name_(std::move(name)), log_(log) {}
  std::string_view widget_name() const override { return name_; }
  void sync(zelk_document::Document&, const SyncContext&) override { ++log_.syncs; }
  NodeId build_layout(LayoutTree& tree, const Theme&) override { return tree.new_leaf(); }
  void apply_layout(const LayoutTree& tree, NodeId node, double x, double y) override;
  void draw(Scene&, const Affine& transform, TextRenderer&, const Theme&, DrawContext&) override {
    ++log_.draws;
    log_.last_transform = transform;
  }
  void handle_event(const Event& event, const Modifiers&, zelk_document::Document&, bool& handled,
                    double) override;
  Rect bounds_rect() const override { return log_.bounds; }
  std::optional<AccessNode> accessibility() const override {
    return AccessNode(AccessRole::Group, name_);
  }
  bool is_dirty() const override { return dirty; }
  void clear_dirty() override { dirty = false; }
  bool needs_animation_frame() const override { return animating; }

  bool dirty = false;
  bool animating = false;
  // Key presses are consumed (handled) when set.
  bool consume_keys = false;

 private:
  std::string name_;
  PaneLog& log_;
};

}  // namespace zelk_ui::testing
