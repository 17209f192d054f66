#pragma once
// A scene that keeps a list of what was painted, for tests that check geometry and colours
// without looking at pixels.
#include <string>
#include <variant>
#include <vector>

#include "ui/scene.hpp"

namespace zelk_ui {

struct RecordedOp {
  enum class Kind {
    FillRect,
    FillRoundRect,
    StrokeRoundRect,
    FillCircle,
    StrokeCircle,
    Line,
    Shadow,
    Image,
    Text,
    Icon,
    PushLayer,
    PopLayer,
  };
  Kind kind = Kind::FillRect;
  Affine transform;
  Rect rect;          // shapes, icons, layers, shadows; lines: (a.x, a.y, b.x, b.y)
  double radius = 0;  // corner or circle radius
  double line_width = 0;
  Color color;
  int icon = -1;
  float opacity = 1.0f;
  TextRun text;  // Text only
};

class RecordingScene final : public Scene {
 public:
  void fill_rect(const Affine& t, const Rect& r, const Color& c) override;
  void fill_round_rect(const Affine& t, const Rect& r, double radius, const Color& c) override;
  void stroke_round_rect(const Affine& t, const Rect& r, double radius, double line_width,
                         const Color& c, double miter_limit = 10.0) override;
  void fill_circle(const Affine& t, Point centre, double radius, const Color& c) override;
  void stroke_circle(const Affine& t, Point centre, double radius, double line_width,
                     const Color& c) override;
  void stroke_line(const Affine& t, Point a, Point b, double line_width, const Color& c) override;
  void fill_shadow(const Affine& t, const Rect& r, double radius, const ShadowStyle& s) override;
  void draw_image(const Affine& t, const Image& image, const Affine& placement) override;
  void draw_text(const Affine& t, const TextRun& run) override;
  void draw_icon(const Affine& t, int icon, const Rect& r, const Color& c) override;
  void push_layer(const Affine& t, const Rect& clip, double radius = 0.0,
                  float opacity = 1.0f) override;
  void pop_layer() override;

  const std::vector<RecordedOp>& ops() const { return ops_; }
  std::vector<RecordedOp> ops_of(RecordedOp::Kind kind) const;
  // The text runs in painting order, as plain strings.
  std::vector<std::string> texts() const;
  const RecordedOp* find_text(std::string_view text) const;
  int open_layers() const { return depth_; }
  void clear() {
    ops_.clear();
    depth_ = 0;
  }

 private:
  std::vector<RecordedOp> ops_;
  int depth_ = 0;
};

}  // namespace zelk_ui
