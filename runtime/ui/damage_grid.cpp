/*
 * Tracks damage by tile hashes. `begin` sizes the grid and seeds every tile; `add` and `add_each`
 * fold call hashes into the tiles a box touches; `finish` compares the tiles with the kept frame
 * and marks the differing ones. Only after `finish` do `touches_damage`, `any_damage` and
 * `damaged_boxes` read a meaningful `damaged_`. The free functions do rectangle arithmetic on
 * `PixelBox`, and `PaintHash` builds call hashes with the same `mix` step.
 */
#include "ui/damage_grid.hpp"

#include <algorithm>
#include <cstring>

namespace zelk_ui {

namespace {

std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebULL;
  h ^= h >> 31;
  return h;
}

// The seed every tile starts from. A tile that no call touched keeps it, so it compares equal
// across frames.
constexpr std::uint64_t kEmptyTile = 0x9e3779b97f4a7c15ULL;

}  // namespace

// Disjoint boxes give an inverted box, so callers test `is_empty` rather than its size.
PixelBox PixelBox::intersect(const PixelBox& o) const {
  return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
}

PixelBox PixelBox::unite(const PixelBox& o) const {
  // Empty boxes are skipped, so they never stretch the union toward the origin.
  if (is_empty()) return o;
  if (o.is_empty()) return *this;
  return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

void DamageGrid::begin(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  // This is ceiling division: a width of 100 gives 4 columns, the last covering pixels 96 to 100.
  cols_ = (width_ + kTile - 1) / kTile;
  rows_ = (height_ + kTile - 1) / kTile;
  current_.assign(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_), kEmptyTile);
  damaged_.assign(current_.size(), 0);
}

DamageGrid::Span DamageGrid::tiles_of(const PixelBox& box) const {
  const PixelBox b = box.intersect({0, 0, width_, height_});
  if (b.is_empty()) return {};
  // For example, box {40,0,70,10} gives columns 1 to 3 (end exclusive), which are tiles 1 and 2,
  // and row 0.
  return {b.x0 / kTile, b.y0 / kTile, (b.x1 + kTile - 1) / kTile, (b.y1 + kTile - 1) / kTile};
}

void DamageGrid::fold(std::uint64_t& tile, std::uint64_t hash) {
  // `mix` runs after every xor, so the same hashes folded in another order give another tile
  // value. That is how painting order counts.
  tile = mix(tile ^ hash);
}

void DamageGrid::add(const PixelBox& box, std::uint64_t hash) {
  const Span s = tiles_of(box);
  for (int row = s.r0; row < s.r1; ++row) {
    for (int col = s.c0; col < s.c1; ++col) fold(current_[index(col, row)], hash);
  }
}

void DamageGrid::finish() {
  const bool comparable =
      kept_.size() == current_.size() && kept_width_ == width_ && kept_height_ == height_;
  for (std::size_t i = 0; i < current_.size(); ++i) {
    damaged_[i] = comparable && kept_[i] == current_[i] ? 0 : 1;
  }
  // The copy becomes the baseline for the next `finish`.
  kept_ = current_;
  kept_width_ = width_;
  kept_height_ = height_;
}

bool DamageGrid::touches_damage(const PixelBox& box) const {
  const Span s = tiles_of(box);
  for (int row = s.r0; row < s.r1; ++row) {
    for (int col = s.c0; col < s.c1; ++col) {
      if (damaged_[index(col, row)] != 0) return true;
    }
  }
  return false;
}

bool DamageGrid::any_damage() const {
  return std::ranges::any_of(damaged_, [](std::uint8_t d) { return d != 0; });
}

std::vector<PixelBox> DamageGrid::damaged_boxes() const {
  std::vector<PixelBox> out;
  std::vector<PixelBox> open;  // the rectangles the previous row may extend
  for (int row = 0; row < rows_; ++row) {
    std::vector<PixelBox> runs;
    for (int col = 0; col < cols_;) {
      if (damaged_[index(col, row)] == 0) {
        ++col;
        continue;
      }
      const int start = col;
      while (col < cols_ && damaged_[index(col, row)] != 0) ++col;
      runs.push_back({start * kTile, row * kTile, std::min(col * kTile, width_),
                      std::min((row + 1) * kTile, height_)});
    }
    std::vector<PixelBox> next;
    for (PixelBox run : runs) {
      const auto same = std::ranges::find_if(
          open, [&](const PixelBox& o) { return o.x0 == run.x0 && o.x1 == run.x1; });
      if (same != open.end()) {
        run.y0 = same->y0;
        open.erase(same);
      }
      next.push_back(run);
    }
    // Open rectangles that this row did not extend are complete.
    out.insert(out.end(), open.begin(), open.end());
    open = std::move(next);
  }
  out.insert(out.end(), open.begin(), open.end());
  return out;
}

void subtract(const PixelBox& b, const PixelBox& a, std::vector<PixelBox>& out) {
  const PixelBox c = b.intersect(a);
  if (c.is_empty()) {
    if (!b.is_empty()) out.push_back(b);
    return;
  }
  // The top and bottom bands span the whole of `b`, and the side parts cover only `c`'s rows, so
  // the four never overlap. For b {0,0,10,10} and a {3,3,6,6}: {0,0,10,3}, {0,6,10,10}, {0,3,3,6},
  // {6,3,10,6}.
  for (const PixelBox& part :
       {PixelBox{b.x0, b.y0, b.x1, c.y0}, PixelBox{b.x0, c.y1, b.x1, b.y1},
        PixelBox{b.x0, c.y0, c.x0, c.y1}, PixelBox{c.x1, c.y0, b.x1, c.y1}}) {
    if (!part.is_empty()) out.push_back(part);
  }
}

namespace {

// What of `box` none of `rects` holds, as rectangles apart from each other.
std::vector<PixelBox> uncovered(const std::vector<PixelBox>& rects, const PixelBox& box) {
  std::vector<PixelBox> left{box}, next;
  for (const PixelBox& rect : rects) {
    next.clear();
    for (const PixelBox& part : left) subtract(part, rect, next);
    std::swap(left, next);
    // Nothing is left, so later rects cannot change the answer.
    if (left.empty()) break;
  }
  return left;
}

}  // namespace

bool covers(const std::vector<PixelBox>& rects, const PixelBox& box) {
  return uncovered(rects, box).empty();
}

void cover_whole(std::vector<PixelBox>& region, const std::vector<PixelBox>& whole) {
  std::vector<bool> held(whole.size(), false);
  // Passes repeat until one adds nothing, because growth from a later box can make the region
  // touch an earlier box that was skipped.
  for (bool grew = true; grew;) {
    grew = false;
    for (std::size_t i = 0; i < whole.size(); ++i) {
      if (held[i] || whole[i].is_empty()) continue;
      const bool touches = std::ranges::any_of(
          region, [&](const PixelBox& r) { return !r.intersect(whole[i]).is_empty(); });
      if (!touches) continue;
      const std::vector<PixelBox> rest = uncovered(region, whole[i]);
      region.insert(region.end(), rest.begin(), rest.end());
      held[i] = true;
      // A box already fully inside the region is marked held but triggers no further pass.
      grew = grew || !rest.empty();
    }
  }
}

std::uint64_t PaintHash::combine(std::uint64_t h, std::uint64_t more) {
  return mix(h ^ more);
}

PaintHash& PaintHash::bytes(const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p + i, 8);
    h_ = mix(h_ ^ word);
  }
  if (i < size) {
    std::uint64_t word = 0;
    std::memcpy(&word, p + i, size - i);
    // The tail is zero-padded, and its length sits in the top bits so a short tail differs from
    // the same bytes followed by zeros. The size is then folded in as well.
    h_ = mix(h_ ^ word ^ (static_cast<std::uint64_t>(size - i) << 59));
  }
  h_ = mix(h_ ^ size);
  return *this;
}

}  // namespace zelk_ui
