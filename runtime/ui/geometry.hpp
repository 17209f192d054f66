#pragma once
// Logical-pixel geometry shared by every widget: rectangles as (x0, y0, x1, y1), colours as four
// floats, and 2-D affine transforms in the same component order as Cairo's matrices.
#include <algorithm>
#include <cstdint>

namespace zelk_ui {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;

  static constexpr Rect from_origin_size(Point origin, Size size) {
    return {origin.x, origin.y, origin.x + size.width, origin.y + size.height};
  }
  constexpr double width() const { return x1 - x0; }
  constexpr double height() const { return y1 - y0; }
  constexpr Point center() const { return {(x0 + x1) / 2, (y0 + y1) / 2}; }
  constexpr bool is_empty() const { return !(x0 < x1 && y0 < y1); }
  // Half-open: the left and top edges are inside, the right and bottom edges are not.
  constexpr bool contains(Point p) const { return p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1; }
  constexpr Rect inset(double d) const { return {x0 + d, y0 + d, x1 - d, y1 - d}; }
  constexpr Rect translated(double dx, double dy) const {
    return {x0 + dx, y0 + dy, x1 + dx, y1 + dy};
  }
  constexpr Rect intersect(const Rect& o) const {
    return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  }
  constexpr Rect union_with(const Rect& o) const {
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Straight (not premultiplied) RGBA, each component 0..1.
struct Color {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 1;

  static constexpr Color rgb8(std::uint8_t r, std::uint8_t g, std::uint8_t b, float a = 1.0f) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a};
  }
  constexpr Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
  constexpr Color multiply_alpha(float factor) const { return {r, g, b, a * factor}; }
  friend bool operator==(const Color&, const Color&) = default;
};

// x' = xx*x + xy*y + x0, y' = yx*x + yy*y + y0.
struct Affine {
  double xx = 1;
  double yx = 0;
  double xy = 0;
  double yy = 1;
  double x0 = 0;
  double y0 = 0;

  static constexpr Affine identity() { return {}; }
  static constexpr Affine translate(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
  static constexpr Affine scale(double s) { return {s, 0, 0, s, 0, 0}; }
  static constexpr Affine scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

  constexpr Point apply(Point p) const {
    return {xx * p.x + xy * p.y + x0, yx * p.x + yy * p.y + y0};
  }
  // The bounding box of the transformed rectangle.
  constexpr Rect apply(const Rect& r) const {
    Point a = apply(Point{r.x0, r.y0}), b = apply(Point{r.x1, r.y0});
    Point c = apply(Point{r.x0, r.y1}), d = apply(Point{r.x1, r.y1});
    return {std::min({a.x, b.x, c.x, d.x}), std::min({a.y, b.y, c.y, d.y}),
            std::max({a.x, b.x, c.x, d.x}), std::max({a.y, b.y, c.y, d.y})};
  }
  // (*this) after `inner`: apply inner first, then this.
  constexpr Affine operator*(const Affine& inner) const {
    return {xx * inner.xx + xy * inner.yx,      yx * inner.xx + yy * inner.yx,
            xx * inner.xy + xy * inner.yy,      yx * inner.xy + yy * inner.yy,
            xx * inner.x0 + xy * inner.y0 + x0, yx * inner.x0 + yy * inner.y0 + y0};
  }
  friend bool operator==(const Affine&, const Affine&) = default;
};

}  // namespace zelk_ui
