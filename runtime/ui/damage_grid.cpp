#include "ui/damage_grid.hpp"

#include <algorithm>
#include <cstring>
#include <initializer_list>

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

constexpr std::uint64_t kEmptyTile = 0x9e3779b97f4a7c15ULL;

}  // namespace

PixelBox PixelBox::intersect(const PixelBox& o) const {
  return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
}

PixelBox PixelBox::unite(const PixelBox& o) const {
  if (is_empty()) return o;
  if (o.is_empty()) return *this;
  return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

void DamageGrid::begin(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  cols_ = (width_ + kTile - 1) / kTile;
  rows_ = (height_ + kTile - 1) / kTile;
  current_.assign(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_), kEmptyTile);
  damaged_.assign(current_.size(), 0);
}

DamageGrid::Span DamageGrid::tiles_of(const PixelBox& box) const {
  const PixelBox b = box.intersect({0, 0, width_, height_});
  if (b.is_empty()) return {};
  return {b.x0 / kTile, b.y0 / kTile, (b.x1 + kTile - 1) / kTile, (b.y1 + kTile - 1) / kTile};
}

void DamageGrid::fold(std::uint64_t& tile, std::uint64_t hash) {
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
    out.insert(out.end(), open.begin(), open.end());
    open = std::move(next);
  }
  out.insert(out.end(), open.begin(), open.end());
  return out;
}

namespace {

bool contains(const PixelBox& outer, const PixelBox& inner) {
  return outer.unite(inner) == outer;
}

// Whole boxes that `parts` cut, each counted once per part that holds only some of it.
std::size_t cuts(const std::vector<PixelBox>& parts, const std::vector<PixelBox>& whole) {
  std::size_t n = 0;
  for (const PixelBox& part : parts) {
    for (const PixelBox& box : whole) {
      if (!box.intersect(part).is_empty() && !contains(part, box)) ++n;
    }
  }
  return n;
}

// What of `b` lies outside `a`, as up to four rectangles: bands across above and below and the
// parts beside, or bands down the sides and the parts above and below, whichever cuts fewer whole
// boxes (a part that cuts one grows back over `a` in the next round).
void append_difference(const PixelBox& b, const PixelBox& a, const std::vector<PixelBox>& whole,
                       std::vector<PixelBox>& out) {
  const PixelBox c = b.intersect(a);
  const auto nonempty = [](std::initializer_list<PixelBox> boxes) {
    std::vector<PixelBox> kept;
    for (const PixelBox& box : boxes) {
      if (!box.is_empty()) kept.push_back(box);
    }
    return kept;
  };
  std::vector<PixelBox> across = nonempty({{b.x0, b.y0, b.x1, c.y0},
                                           {b.x0, c.y1, b.x1, b.y1},
                                           {b.x0, c.y0, c.x0, c.y1},
                                           {c.x1, c.y0, b.x1, c.y1}});
  std::vector<PixelBox> down = nonempty({{b.x0, b.y0, c.x0, b.y1},
                                         {c.x1, b.y0, b.x1, b.y1},
                                         {c.x0, b.y0, c.x1, c.y0},
                                         {c.x0, c.y1, c.x1, b.y1}});
  const std::vector<PixelBox>& chosen = cuts(down, whole) < cuts(across, whole) ? down : across;
  out.insert(out.end(), chosen.begin(), chosen.end());
}

// Grows every rectangle over the whole boxes it touches; true when any grew.
bool grow_over(std::vector<PixelBox>& rects, const std::vector<PixelBox>& whole) {
  bool grew_any = false;
  for (PixelBox& rect : rects) {
    for (bool grew = true; grew;) {
      grew = false;
      for (const PixelBox& box : whole) {
        if (box.intersect(rect).is_empty() || contains(rect, box)) continue;
        rect = rect.unite(box);
        grew = grew_any = true;
      }
    }
  }
  return grew_any;
}

// Takes from each rectangle what an earlier one covers; true when any overlapped.
bool separate(std::vector<PixelBox>& rects, const std::vector<PixelBox>& whole) {
  bool overlapped = false;
  std::vector<PixelBox> apart;
  apart.reserve(rects.size());
  for (const PixelBox& rect : rects) {
    std::vector<PixelBox> left{rect};
    for (const PixelBox& earlier : apart) {
      std::vector<PixelBox> next;
      for (const PixelBox& part : left) {
        if (part.intersect(earlier).is_empty()) {
          next.push_back(part);
        } else {
          overlapped = true;
          append_difference(part, earlier, whole, next);
        }
      }
      left = std::move(next);
    }
    apart.insert(apart.end(), left.begin(), left.end());
  }
  rects = std::move(apart);
  return overlapped;
}

// The plain way, which always ends: rectangles that come to overlap are united.
void grow_and_unite(std::vector<PixelBox>& rects, const std::vector<PixelBox>& whole) {
  for (bool grew = true; grew;) {
    grew = grow_over(rects, whole);
    for (std::size_t i = 0; i < rects.size(); ++i) {
      for (std::size_t j = i + 1; j < rects.size();) {
        if (rects[i].intersect(rects[j]).is_empty()) {
          ++j;
          continue;
        }
        rects[i] = rects[i].unite(rects[j]);
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
        grew = true;
        j = i + 1;
      }
    }
  }
}

}  // namespace

void grow_to_contain(std::vector<PixelBox>& rects, const std::vector<PixelBox>& whole) {
  // A part cut off may cut a whole box again, which grows it back over its neighbour; that settles
  // in a few rounds. Should it not, or should the parts multiply, the rectangles are united.
  constexpr int kRounds = 8;
  const std::size_t most = 4 * rects.size() + 16;
  std::vector<PixelBox> parts = rects;
  for (int round = 0; round < kRounds && parts.size() <= most; ++round) {
    const bool grew = grow_over(parts, whole);
    const bool overlapped = separate(parts, whole);
    if (!grew && !overlapped) {
      rects = std::move(parts);
      return;
    }
  }
  grow_and_unite(rects, whole);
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
    h_ = mix(h_ ^ word ^ (static_cast<std::uint64_t>(size - i) << 59));
  }
  h_ = mix(h_ ^ size);
  return *this;
}

}  // namespace zelk_ui
