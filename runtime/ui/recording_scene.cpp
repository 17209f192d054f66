/*
 * Implements every Scene call by appending one RecordedOp to `ops_`, in call order, with only the
 * fields that call has filled in. Tests then read the list back through `ops_of`, `texts` and
 * `find_text`. `depth_` counts open layers; `pop_layer` treats a pop without a matching push as
 * fatal, and `clear` resets both the list and the count.
 */
#include "ui/recording_scene.hpp"

#include "base/fatal.hpp"

namespace zelk_ui {

using K = RecordedOp::Kind;

void RecordingScene::fill_rect(const Affine& t, const Rect& r, const Color& c) {
  {
    RecordedOp op;
    op.kind = K::FillRect;
    op.transform = t;
    op.rect = r;
    op.color = c;
    ops_.push_back(std::move(op));
  }
}
void RecordingScene::fill_round_rect(const Affine& t, const Rect& r, double radius,
                                     const Color& c) {
  {
    RecordedOp op;
    op.kind = K::FillRoundRect;
    op.transform = t;
    op.rect = r;
    op.radius = radius;
    op.color = c;
    ops_.push_back(std::move(op));
  }
}
void RecordingScene::stroke_round_rect(const Affine& t, const Rect& r, double radius,
                                       double line_width, const Color& c, double) {
  {
    RecordedOp op;
    op.kind = K::StrokeRoundRect;
    op.transform = t;
    op.rect = r;
    op.radius = radius;
    op.line_width = line_width;
    op.color = c;
    ops_.push_back(std::move(op));
  }
}
void RecordingScene::fill_circle(const Affine& t, Point p, double radius, const Color& c) {
  {
    RecordedOp op;
    op.kind = K::FillCircle;
    op.transform = t;
    // A circle is recorded as its bounding box, e.g. centre (10, 10) with radius 3 gives (7, 7,
    // 13, 13); the radius is kept alongside it.
    op.rect = Rect{p.x - radius, p.y - radius, p.x + radius, p.y + radius};
    op.radius = radius;
    op.color = c;
    ops_.push_back(std::move(op));
  }
}
void RecordingScene::stroke_circle(const Affine& t, Point p, double radius, double line_width,
                                   const Color& c) {
  {
    RecordedOp op;
    op.kind = K::StrokeCircle;
    op.transform = t;
    op.rect = Rect{p.x - radius, p.y - radius, p.x + radius, p.y + radius};
    op.radius = radius;
    op.line_width = line_width;
    op.color = c;
    ops_.push_back(std::move(op));
  }
}
void RecordingScene::stroke_line(const Affine& t, Point a, Point b, double line_width,
                                 const Color& c) {
  {
    RecordedOp op;
    op.kind = K::Line;
    op.transform = t;
    // A line's endpoints are stored as given, not normalised, so rect.x0 may exceed rect.x1.
    op.rect = Rect{a.x, a.y, b.x, b.y};
    op.line_width = line_width;
    op.color = c;
    ops_.push_back(std::move(op));
  }
}
void RecordingScene::fill_shadow(const Affine& t, const Rect& r, double radius,
                                 const ShadowStyle& s) {
  {
    RecordedOp op;
    op.kind = K::Shadow;
    op.transform = t;
    op.rect = r;
    op.radius = radius;
    // Of the shadow style only the colour is recorded.
    op.color = s.color;
    ops_.push_back(std::move(op));
  }
}
void RecordingScene::draw_image(const Affine& t, const Image& image, const Affine& placement) {
  // An image is recorded as its pixel bounds mapped through `placement`; the pixels themselves are
  // not kept and no colour is set.
  const Rect r = placement.apply(
      Rect{0, 0, static_cast<double>(image.width), static_cast<double>(image.height)});
  {
    RecordedOp op;
    op.kind = K::Image;
    op.transform = t;
    op.rect = r;
    ops_.push_back(std::move(op));
  }
}
void RecordingScene::draw_text(const Affine& t, const TextRun& run) {
  {
    RecordedOp op;
    op.kind = K::Text;
    op.transform = t;
    // Text gets a zero-size rectangle at the run's origin; the whole run is copied so tests can
    // inspect its spans.
    op.rect = Rect{run.origin.x, run.origin.y, run.origin.x, run.origin.y};
    op.color = run.color;
    op.text = run;
    ops_.push_back(std::move(op));
  }
}
void RecordingScene::draw_icon(const Affine& t, int icon, const Rect& r, const Color& c) {
  {
    RecordedOp op;
    op.kind = K::Icon;
    op.transform = t;
    op.rect = r;
    op.color = c;
    op.icon = icon;
    ops_.push_back(std::move(op));
  }
}
void RecordingScene::push_layer(const Affine& t, const Rect& clip, double radius, float opacity) {
  ++depth_;
  {
    RecordedOp op;
    op.kind = K::PushLayer;
    op.transform = t;
    op.rect = clip;
    op.radius = radius;
    op.opacity = opacity;
    ops_.push_back(std::move(op));
  }
}
void RecordingScene::pop_layer() {
  // The check comes before the decrement so the count never goes below zero.
  if (depth_ == 0) base::fatal("scene layer popped without a push");
  --depth_;
  {
    RecordedOp op;
    op.kind = K::PopLayer;
    // A pop carries only its kind; every other field keeps its default.
    ops_.push_back(std::move(op));
  }
}

// Returns copies, in painting order.
std::vector<RecordedOp> RecordingScene::ops_of(RecordedOp::Kind kind) const {
  std::vector<RecordedOp> out;
  for (const auto& op : ops_) {
    if (op.kind == kind) out.push_back(op);
  }
  return out;
}

std::vector<std::string> RecordingScene::texts() const {
  std::vector<std::string> out;
  for (const auto& op : ops_) {
    if (op.kind == K::Text) out.push_back(op.text.plain_text());
  }
  return out;
}

// Returns the first match in painting order. The pointer goes into `ops_`, so further painting,
// which may reallocate the vector, or `clear` invalidates it.
const RecordedOp* RecordingScene::find_text(std::string_view text) const {
  for (const auto& op : ops_) {
    if (op.kind == K::Text && op.text.plain_text() == text) return &op;
  }
  return nullptr;
}

}  // namespace zelk_ui
