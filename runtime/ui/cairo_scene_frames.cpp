// CairoScene's drawing calls, painted at once outside a frame and recorded within one, and the
// end of a frame: the recorded calls are compared with the last frame's tile by tile, and only the
// damaged tiles are painted again, clipped to them.
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "base/fatal.hpp"
#include "ui/cairo_scene.hpp"

namespace zelk_ui {

namespace {

// Antialiasing reaches into the next pixel; two keep a box safe from rounding as well.
constexpr int kMarginPixels = 2;

using KindByte = std::uint8_t;

bool axis_aligned(const Affine& t) {
  return t.xy == 0 && t.yx == 0;
}

}  // namespace

bool CairoScene::cut_changes_pixels(const Op& op) {
  switch (op.kind) {
    case Op::Kind::FillRect:
    case Op::Kind::Text:
    case Op::Kind::Image:
    case Op::Kind::PopLayer:
      return false;
    case Op::Kind::Line:
      return !axis_aligned(op.t) || (op.r.x0 != op.r.x1 && op.r.y0 != op.r.y1);
    case Op::Kind::PushLayer:
      return op.radius > 0 || !axis_aligned(op.t);
    default:
      return true;
  }
}

void CairoScene::fill_rect(const Affine& t, const Rect& r, const Color& c) {
  if (recording_) {
    ops_.push_back({.kind = Op::Kind::FillRect, .t = t, .r = r, .color = c});
    return;
  }
  forget_frames();
  paint_fill_rect(t, r, c);
}

void CairoScene::fill_round_rect(const Affine& t, const Rect& r, double radius, const Color& c) {
  if (recording_) {
    ops_.push_back({.kind = Op::Kind::FillRoundRect, .t = t, .r = r, .radius = radius, .color = c});
    return;
  }
  forget_frames();
  paint_fill_round_rect(t, r, radius, c);
}

void CairoScene::stroke_round_rect(const Affine& t, const Rect& r, double radius, double line_width,
                                   const Color& c, double miter_limit) {
  if (recording_) {
    ops_.push_back({.kind = Op::Kind::StrokeRoundRect,
                    .t = t,
                    .r = r,
                    .radius = radius,
                    .line_width = line_width,
                    .miter_limit = miter_limit,
                    .color = c});
    return;
  }
  forget_frames();
  paint_stroke_round_rect(t, r, radius, line_width, c, miter_limit);
}

void CairoScene::fill_circle(const Affine& t, Point centre, double radius, const Color& c) {
  if (recording_) {
    ops_.push_back({.kind = Op::Kind::FillCircle,
                    .t = t,
                    .r = {centre.x, centre.y, centre.x, centre.y},
                    .radius = radius,
                    .color = c});
    return;
  }
  forget_frames();
  paint_fill_circle(t, centre, radius, c);
}

void CairoScene::stroke_circle(const Affine& t, Point centre, double radius, double line_width,
                               const Color& c) {
  if (recording_) {
    ops_.push_back({.kind = Op::Kind::StrokeCircle,
                    .t = t,
                    .r = {centre.x, centre.y, centre.x, centre.y},
                    .radius = radius,
                    .line_width = line_width,
                    .color = c});
    return;
  }
  forget_frames();
  paint_stroke_circle(t, centre, radius, line_width, c);
}

void CairoScene::stroke_line(const Affine& t, Point a, Point b, double line_width, const Color& c) {
  if (recording_) {
    ops_.push_back({.kind = Op::Kind::Line,
                    .t = t,
                    .r = {a.x, a.y, b.x, b.y},
                    .line_width = line_width,
                    .color = c});
    return;
  }
  forget_frames();
  paint_line(t, a, b, line_width, c);
}

void CairoScene::fill_shadow(const Affine& t, const Rect& r, double radius, const ShadowStyle& s) {
  if (recording_) {
    ops_.push_back({.kind = Op::Kind::Shadow, .t = t, .r = r, .radius = radius, .shadow = s});
    return;
  }
  forget_frames();
  paint_shadow(t, r, radius, s);
}

void CairoScene::draw_image(const Affine& t, const Image& image, const Affine& placement) {
  if (recording_) {
    ops_.push_back({.kind = Op::Kind::Image, .t = t, .placement = placement, .image = image});
    return;
  }
  forget_frames();
  paint_image(t, image, placement);
}

void CairoScene::draw_text(const Affine& t, const TextRun& run) {
  if (recording_) {
    ops_.push_back({.kind = Op::Kind::Text, .t = t, .run = run});
    return;
  }
  forget_frames();
  paint_text(t, run);
}

void CairoScene::draw_icon(const Affine& t, int icon, const Rect& r, const Color& c) {
  if (recording_) {
    ops_.push_back({.kind = Op::Kind::Icon, .t = t, .r = r, .color = c, .icon = icon});
    return;
  }
  forget_frames();
  paint_icon(t, icon, r, c);
}

void CairoScene::push_layer(const Affine& t, const Rect& clip, double radius, float opacity) {
  if (recording_) {
    ops_.push_back(
        {.kind = Op::Kind::PushLayer, .t = t, .r = clip, .radius = radius, .opacity = opacity});
    return;
  }
  forget_frames();
  paint_push_layer(t, clip, radius, opacity);
}

void CairoScene::pop_layer() {
  if (recording_) {
    ops_.push_back({.kind = Op::Kind::PopLayer});
    return;
  }
  paint_pop_layer();
}

void CairoScene::begin_frame() {
  ops_.clear();
  recording_ = true;
}

PixelBox CairoScene::device_box(const Affine& t, const Rect& r, double grow) const {
  const Rect b = t.apply(r.inset(-grow));
  const auto floor_px = [&](double v) {
    return static_cast<int>(std::clamp(std::floor(v * scale_), -1e8, 1e8)) - kMarginPixels;
  };
  const auto ceil_px = [&](double v) {
    return static_cast<int>(std::clamp(std::ceil(v * scale_), -1e8, 1e8)) + kMarginPixels;
  };
  return {floor_px(b.x0), floor_px(b.y0), ceil_px(b.x1), ceil_px(b.y1)};
}

// Everything a call paints lies in this box, before the layers' clips.
PixelBox CairoScene::op_box(const Op& op) {
  switch (op.kind) {
    case Op::Kind::FillRect:
    case Op::Kind::FillRoundRect:
    case Op::Kind::Icon:
      return device_box(op.t, op.r, 0);
    case Op::Kind::StrokeRoundRect:
      return device_box(op.t, op.r, op.line_width * std::max(1.0, op.miter_limit));
    case Op::Kind::FillCircle:
    case Op::Kind::StrokeCircle: {
      const double reach = std::abs(op.radius) + op.line_width;
      return device_box(op.t, {op.r.x0 - reach, op.r.y0 - reach, op.r.x0 + reach, op.r.y0 + reach},
                        0);
    }
    case Op::Kind::Line:
      return device_box(op.t,
                        {std::min(op.r.x0, op.r.x1), std::min(op.r.y0, op.r.y1),
                         std::max(op.r.x0, op.r.x1), std::max(op.r.y0, op.r.y1)},
                        op.line_width);
    case Op::Kind::Shadow:
      return device_box(op.t, op.r.translated(0, op.shadow.offset_y), std::abs(op.shadow.blur));
    case Op::Kind::Image:
      return device_box(
          op.t * op.placement,
          {0, 0, static_cast<double>(op.image.width), static_cast<double>(op.image.height)}, 0);
    case Op::Kind::Text: {
      const pango_support::ShapedLayouts::Shaped shaped = layouts_.get(op.run);
      if (shaped.text->empty()) return {};
      PangoRectangle ink, logical;
      pango_layout_get_extents(shaped.layout, &ink, &logical);
      const auto px = [](int v) { return static_cast<double>(v) / PANGO_SCALE; };
      const Rect extents{px(std::min(ink.x, logical.x)), px(std::min(ink.y, logical.y)),
                         px(std::max(ink.x + ink.width, logical.x + logical.width)),
                         px(std::max(ink.y + ink.height, logical.y + logical.height))};
      return device_box(op.t, extents.translated(op.run.origin.x, op.run.origin.y), 1);
    }
    case Op::Kind::PushLayer:
      return device_box(op.t, op.r, 0);
    case Op::Kind::PopLayer:
      return {};
  }
  return {};
}

std::uint64_t CairoScene::op_hash(const Op& op) {
  PaintHash h;
  h.value(static_cast<KindByte>(op.kind));
  for (const double v : {op.t.xx, op.t.yx, op.t.xy, op.t.yy, op.t.x0, op.t.y0}) h.value(v);
  switch (op.kind) {
    case Op::Kind::PopLayer:
      return h.get();
    case Op::Kind::Text: {
      std::string key;
      pango_support::shape_key(op.run, key);
      h.bytes(key.data(), key.size());
      for (const double v : {op.run.origin.x, op.run.origin.y}) h.value(v);
      for (const float v : {op.run.color.r, op.run.color.g, op.run.color.b, op.run.color.a})
        h.value(v);
      return h.get();
    }
    case Op::Kind::Image:
      for (const double v : {op.placement.xx, op.placement.yx, op.placement.xy, op.placement.yy,
                             op.placement.x0, op.placement.y0})
        h.value(v);
      h.value(op.image.width).value(op.image.height);
      h.bytes(op.image.pixels.data(), op.image.pixels.size() * sizeof(std::uint32_t));
      return h.get();
    default:
      break;
  }
  for (const double v : {op.r.x0, op.r.y0, op.r.x1, op.r.y1, op.radius, op.line_width,
                         op.miter_limit, op.shadow.blur, op.shadow.offset_y})
    h.value(v);
  for (const float v : {op.color.r, op.color.g, op.color.b, op.color.a, op.shadow.color.r,
                        op.shadow.color.g, op.shadow.color.b, op.shadow.color.a, op.opacity})
    h.value(v);
  h.value(op.icon);
  return h.get();
}

// A rectangle's pixels in a tile depend only on its edges that come near the tile: where it spans
// the tile along an axis, each pixel is covered whole along it. So a background that grows or
// shrinks leaves the tiles away from its moving edge as they were. Cairo places the far edge from
// the near one plus the width, so an axis's far edge counts with its near one.
void CairoScene::add_fill_damage(const Op& op, const PixelBox& box) {
  PaintHash base;
  base.value(static_cast<KindByte>(op.kind));
  for (const double v : {op.t.xx, op.t.yx, op.t.xy, op.t.yy, op.t.x0, op.t.y0}) base.value(v);
  for (const float v : {op.color.r, op.color.g, op.color.b, op.color.a}) base.value(v);
  const double x0 = (op.t.xx * op.r.x0 + op.t.x0) * scale_;
  const double x1 = (op.t.xx * op.r.x1 + op.t.x0) * scale_;
  const double y0 = (op.t.yy * op.r.y0 + op.t.y0) * scale_;
  const double y1 = (op.t.yy * op.r.y1 + op.t.y0) * scale_;
  // 0 before the tile, 1 near it, 2 past it.
  const auto place = [](double edge, int from, int to) -> std::uint32_t {
    if (edge <= from - kMarginPixels) return 0;
    return edge >= to + kMarginPixels ? 2 : 1;
  };
  // A large background touches hundreds of tiles: each edge is hashed once, not once a tile.
  const auto edge_hash = [](double v) { return PaintHash().value(v).get(); };
  const std::uint64_t hx0 = edge_hash(op.r.x0), hx1 = edge_hash(op.r.x1);
  const std::uint64_t hy0 = edge_hash(op.r.y0), hy1 = edge_hash(op.r.y1);
  damage_.add_each(box, [&](const PixelBox& tile) {
    const std::uint32_t px0 = place(x0, tile.x0, tile.x1);
    const std::uint32_t px1 = place(x1, tile.x0, tile.x1);
    const std::uint32_t py0 = place(y0, tile.y0, tile.y1);
    const std::uint32_t py1 = place(y1, tile.y0, tile.y1);
    std::uint64_t h = base.get() ^ (px0 | px1 << 2 | py0 << 4 | py1 << 6);
    if (px0 == 1 || px1 == 1) h = PaintHash::combine(h, hx0);
    if (px1 == 1) h = PaintHash::combine(h, hx1);
    if (py0 == 1 || py1 == 1) h = PaintHash::combine(h, hy0);
    if (py1 == 1) h = PaintHash::combine(h, hy1);
    return PaintHash::combine(h, 0);
  });
}

void CairoScene::paint_op(const Op& op) {
  const Point centre{op.r.x0, op.r.y0};
  switch (op.kind) {
    case Op::Kind::FillRect:
      return paint_fill_rect(op.t, op.r, op.color);
    case Op::Kind::FillRoundRect:
      return paint_fill_round_rect(op.t, op.r, op.radius, op.color);
    case Op::Kind::StrokeRoundRect:
      return paint_stroke_round_rect(op.t, op.r, op.radius, op.line_width, op.color,
                                     op.miter_limit);
    case Op::Kind::FillCircle:
      return paint_fill_circle(op.t, centre, op.radius, op.color);
    case Op::Kind::StrokeCircle:
      return paint_stroke_circle(op.t, centre, op.radius, op.line_width, op.color);
    case Op::Kind::Line:
      return paint_line(op.t, centre, {op.r.x1, op.r.y1}, op.line_width, op.color);
    case Op::Kind::Shadow:
      return paint_shadow(op.t, op.r, op.radius, op.shadow);
    case Op::Kind::Image:
      return paint_image(op.t, op.image, op.placement);
    case Op::Kind::Text:
      return paint_text(op.t, op.run);
    case Op::Kind::Icon:
      return paint_icon(op.t, op.icon, op.r, op.color);
    case Op::Kind::PushLayer:
      return paint_push_layer(op.t, op.r, op.radius, op.opacity);
    case Op::Kind::PopLayer:
      return paint_pop_layer();
  }
}

void CairoScene::end_frame() {
  if (!recording_) return;
  recording_ = false;
  // Each call's box, cut by the clips of the layers it is painted in; a layer's push and pop fold
  // into every tile of its clip, since the layer composites there.
  const PixelBox surface{0, 0, width_, height_};
  std::vector<PixelBox> boxes(ops_.size());
  std::vector<PixelBox> whole;  // of the calls a clip must not cut, before the layers' clips
  std::vector<std::size_t> pop_of(ops_.size(), ops_.size());  // a push's matching pop
  std::vector<std::size_t> open;                              // pushes without their pop yet
  damage_.begin(width_, height_);
  for (std::size_t i = 0; i < ops_.size(); ++i) {
    const Op& op = ops_[i];
    const PixelBox clip = open.empty() ? surface : boxes[open.back()];
    if (op.kind == Op::Kind::PopLayer) {
      if (open.empty()) base::fatal("scene layer popped without a push");
      boxes[i] = clip;
      pop_of[open.back()] = i;
      open.pop_back();
    } else {
      const PixelBox box = op_box(op);
      boxes[i] = box.intersect(clip);
      if (op.kind == Op::Kind::PushLayer) open.push_back(i);
      if (!boxes[i].is_empty() && cut_changes_pixels(op)) whole.push_back(box.intersect(surface));
    }
    if (boxes[i].is_empty()) continue;
    if (op.kind == Op::Kind::FillRect && axis_aligned(op.t)) {
      add_fill_damage(op, boxes[i]);
    } else {
      damage_.add(boxes[i], op_hash(op));
    }
  }
  damage_.finish();
  // A curved or slanted shape comes out a shade different where a clip cuts through it (Cairo
  // rasterises only the part within the clip), and an icon keeps its picture for the clip it was
  // rendered in: the region painted again holds each of them whole or not at all.
  std::vector<PixelBox> region = damage_.damaged_boxes();
  cover_whole(region, whole);
  repainted_pixels_ = 0;
  for (const PixelBox& rect : region) {
    repainted_pixels_ +=
        static_cast<std::size_t>(rect.x1 - rect.x0) * static_cast<std::size_t>(rect.y1 - rect.y0);
  }
  // A window shows only what changed; past a few hundred rectangles, sending all is cheaper. A
  // scene nobody asks (headless) stops collecting them there.
  constexpr std::size_t kMaxPainted = 256;
  if (!painted_all_) {
    for (const PixelBox& rect : region)
      if (!rect.is_empty()) painted_.push_back(rect);
    if (painted_.size() > kMaxPainted) {
      painted_all_ = true;
      painted_.clear();
    }
  }
  // One pass over the calls, each painted once: a call inside the region unclipped, one across its
  // edge clipped to the parts it touches. Painting the region's rectangles one at a time painted a
  // text or a background again for every rectangle it reached.
  std::vector<PixelBox> touched;
  const auto touch = [&](const PixelBox& box) {
    touched.clear();
    for (const PixelBox& rect : region) {
      const PixelBox part = rect.intersect(box);
      if (!part.is_empty()) touched.push_back(part);
    }
  };
  for (std::size_t i = 0; i < ops_.size() && !region.empty(); ++i) {
    const Op& op = ops_[i];
    if (op.kind == Op::Kind::PopLayer) {
      paint_pop_layer();
      continue;
    }
    touch(boxes[i]);
    if (touched.empty()) {
      // A layer outside the region is passed over with everything painted in it.
      if (op.kind == Op::Kind::PushLayer) i = pop_of[i];
      continue;
    }
    if (op.kind == Op::Kind::PushLayer) {
      // Its group needs to reach only as far as the region within it.
      PixelBox reach = touched.front();
      for (const PixelBox& part : touched) reach = reach.unite(part);
      paint_push_layer(op.t, op.r, op.radius, op.opacity, &reach);
      continue;
    }
    if (covers(touched, boxes[i])) {
      paint_op(op);
      continue;
    }
    // Clipped to one rectangle at a time: a clip of several rectangles shades a shape's edge
    // pixels otherwise than a frame painted whole.
    for (const PixelBox& part : touched) {
      cairo_save(cr_.get());
      cairo_identity_matrix(cr_.get());
      cairo_rectangle(cr_.get(), part.x0 / scale_, part.y0 / scale_, (part.x1 - part.x0) / scale_,
                      (part.y1 - part.y0) / scale_);
      cairo_clip(cr_.get());
      paint_op(op);
      cairo_restore(cr_.get());
    }
  }
  while (depth_ > 0) paint_pop_layer();
  ops_.clear();
}

}  // namespace zelk_ui
