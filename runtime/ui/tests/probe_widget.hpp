#pragma once
// A widget for the toolkit's own tests: it records every event and action it receives, paints a
// busy window of rows, buttons, icons and avatars, exposes a small accessibility tree, and writes
// to the lent document when its "save" control is activated.
#include <string>
#include <vector>

#include "ui/widget.hpp"

namespace zelk_ui::testing {

struct ProbeLog {
  std::vector<std::string>
      events;  // describe() of each event, plus " @x,y" logical pointer for moves
  std::vector<Modifiers> modifiers;  // one per event
  std::vector<SemanticAction> actions;
  int syncs = 0;
  int layouts = 0;
  int draws = 0;
  std::vector<double> draw_scales;  // the scale each drawn frame was laid out at
};

class ProbeWidget final : public Widget {
 public:
  explicit ProbeWidget(ProbeLog& log, int rows = 12) : log_(log), rows_(rows) {}

  std::string_view type_name() const override { return "zelk_ui::testing::ProbeWidget"; }
  std::string_view widget_name() const override { return "Probe"; }
  void sync(zelk_document::Document& doc, const SyncContext& cx) override;
  NodeId build_layout(LayoutTree& tree, const Theme& theme) override;
  void apply_layout(const LayoutTree& tree, NodeId node, double origin_x, double origin_y) override;
  void draw(Scene& scene, const Affine& transform, TextRenderer& text, const Theme& theme,
            DrawContext& cx) override;
  void handle_event(const Event& event, const Modifiers& modifiers, zelk_document::Document& doc,
                    bool& handled, double scale) override;
  Rect bounds_rect() const override { return bounds_; }
  std::optional<AccessNode> accessibility() const override;
  std::optional<std::string> tooltip() const override;
  bool perform_semantic_action(const SemanticAction& action, zelk_document::Document& doc) override;
  bool is_dirty() const override { return dirty_; }
  void clear_dirty() override { dirty_ = false; }
  std::optional<Instant> next_wakeup() const override { return wakeup_; }

  Rect toggle_rect() const {
    return {bounds_.x0 + 20, bounds_.y0 + 12, bounds_.x0 + 52, bounds_.y0 + 44};
  }
  void set_wakeup(std::optional<Instant> at) { wakeup_ = at; }

 private:
  ProbeLog& log_;
  int rows_;
  Rect bounds_;
  double layout_scale_ = 0;
  Point pointer_;
  bool bulk_ = false;
  bool dirty_ = true;
  std::optional<Instant> wakeup_;
};

}  // namespace zelk_ui::testing
