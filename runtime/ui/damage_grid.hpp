#pragma once
// Which parts of a surface that keeps its pixels a frame has to paint again. The surface is cut
// into square tiles; every drawing call of a frame folds a hash of everything it depends on into
// each tile its box touches, in painting order. A tile whose hash equals the last frame's received
// the same calls in the same order, so its pixels would come out the same: only the others are
// damaged. Boxes must cover every pixel a call can touch (antialiasing included).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelk_ui {

// Whole device pixels, the end exclusive.
struct PixelBox {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
  bool is_empty() const { return x1 <= x0 || y1 <= y0; }
  PixelBox intersect(const PixelBox& o) const;
  PixelBox unite(const PixelBox& o) const;
  friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

class DamageGrid {
 public:
  static constexpr int kTile = 32;

  // Starts a frame over a surface of `width` x `height` pixels.
  void begin(int width, int height);
  void add(const PixelBox& box, std::uint64_t hash);
  // As add, for a call whose pixels within a tile depend on less than all of it: `hash_in(tile)`
  // gives what it depends on within that tile (its pixel box, clipped to the surface).
  template <class F>
  void add_each(const PixelBox& box, F&& hash_in) {
    const Span s = tiles_of(box);
    for (int row = s.r0; row < s.r1; ++row) {
      for (int col = s.c0; col < s.c1; ++col) {
        const PixelBox tile{col * kTile, row * kTile, std::min((col + 1) * kTile, width_),
                            std::min((row + 1) * kTile, height_)};
        fold(current_[index(col, row)], hash_in(tile));
      }
    }
  }
  // Compares the frame with the last one; a new size or a forgotten last frame damages everything.
  void finish();
  // The next frame is compared with nothing: the pixels were changed outside the frames.
  void forget() { kept_.clear(); }

  bool touches_damage(const PixelBox& box) const;
  bool any_damage() const;
  // The damaged tiles as few rectangles, clipped to the surface: runs of a tile row, merged with
  // the identical runs of the rows below.
  std::vector<PixelBox> damaged_boxes() const;

 private:
  struct Span {
    int c0 = 0, r0 = 0, c1 = 0, r1 = 0;  // tile columns and rows, ends exclusive
  };
  Span tiles_of(const PixelBox& box) const;
  static void fold(std::uint64_t& tile, std::uint64_t hash);
  std::size_t index(int col, int row) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
           static_cast<std::size_t>(col);
  }

  int width_ = 0, height_ = 0, cols_ = 0, rows_ = 0;
  int kept_width_ = 0, kept_height_ = 0;
  std::vector<std::uint64_t> current_;
  std::vector<std::uint64_t> kept_;  // the last finished frame's, empty when there is none
  std::vector<std::uint8_t> damaged_;
};

// Appends what of `b` lies outside `a`, as up to four rectangles.
void subtract(const PixelBox& b, const PixelBox& a, std::vector<PixelBox>& out);
// Whether every pixel of `box` lies in one of `rects`.
bool covers(const std::vector<PixelBox>& rects, const PixelBox& box);
// Adds to `region` (rectangles apart from each other) the rest of every box in `whole` it touches,
// until each lies inside the region or away from it: a call that must be painted whole or not at
// all. Only those boxes are added, never the bounding box of a rectangle and a box, which would
// often paint a whole column of the window that did not change. The rectangles stay apart.
void cover_whole(std::vector<PixelBox>& region, const std::vector<PixelBox>& whole);

// Folds values into a 64-bit hash of what a drawing call depends on.
class PaintHash {
 public:
  PaintHash& bytes(const void* data, std::size_t size);
  template <class T>
  PaintHash& value(const T& v) {
    return bytes(&v, sizeof v);
  }
  std::uint64_t get() const { return h_; }
  // Folds one hash into another, order mattering.
  static std::uint64_t combine(std::uint64_t h, std::uint64_t more);

 private:
  std::uint64_t h_ = 0xcbf29ce484222325ULL;
};

}  // namespace zelk_ui
