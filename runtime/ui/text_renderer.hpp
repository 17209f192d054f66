#pragma once
// Measuring and drawing text. Sizes are logical pixels before the renderer's text scale; weights
// run from 0 (regular) to 3 (heaviest). Every position inside a text is a character offset
// (Unicode scalar values), never a byte offset.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/geometry.hpp"
#include "ui/scale.hpp"
#include "ui/text_style.hpp"

namespace zelk_ui {

class Scene;

struct Caret {
  double x = 0;
  double y = 0;
  double height = 0;
  friend bool operator==(const Caret&, const Caret&) = default;
};

// A shaped paragraph (possibly several lines), positioned at its own origin (0, 0).
class TextLayout {
 public:
  virtual ~TextLayout() = default;
  virtual Size size() const = 0;
  virtual std::size_t line_count() const = 0;
  virtual std::size_t char_count() const = 0;
  // The character offset each line starts at, in order; the first is 0.
  virtual std::vector<std::size_t> line_starts() const = 0;
  // The character offset nearest to the point (clamped into the layout).
  virtual std::size_t hit_char(Point p) const = 0;
  virtual Caret caret_at_char(std::size_t offset) const = 0;
  // Rectangles covering the characters [from, to), one or more per line.
  virtual std::vector<Rect> selection_rects(std::size_t from, std::size_t to) const = 0;
  virtual const TextRun& run() const = 0;
};

struct TextMetrics {
  double width = 0;
  double height = 0;
  friend bool operator==(const TextMetrics&, const TextMetrics&) = default;
};

class TextRenderer {
 public:
  virtual ~TextRenderer() = default;

  float text_scale() const { return text_scale_; }
  // The frame loop names the scene it paints on for the length of a paint (none after it): a
  // renderer may then shape a wrapped paragraph it measures where the scene will find it again
  // to draw it, instead of shaping it twice.
  virtual void paint_on(Scene* scene) { (void)scene; }
  void set_text_scale(float scale) { text_scale_ = static_cast<float>(usable_scale(scale)); }

  // Without a wrap width the text is one line per line feed.
  virtual TextMetrics measure_weighted(std::string_view text, float size, int weight,
                                       std::optional<double> wrap_width = std::nullopt) = 0;
  TextMetrics measure(std::string_view text, float size,
                      std::optional<double> wrap_width = std::nullopt) {
    return measure_weighted(text, size, 0, wrap_width);
  }
  // The height of "Ag": the line height widgets build their geometry on.
  double line_height(float size, int weight = 0) {
    return measure_weighted("Ag", size, weight).height;
  }

  // The longest prefix that fits, followed by "…"; the text unchanged when it fits already; empty
  // when not even the ellipsis fits.
  virtual std::string elide_to_width_weighted(std::string_view text, float size, float max_width,
                                              int weight) = 0;
  std::string elide_to_width(std::string_view text, float size, float max_width) {
    return elide_to_width_weighted(text, size, max_width, 0);
  }

  virtual std::unique_ptr<TextLayout> layout(std::vector<TextSpan> spans, float size, int weight,
                                             std::optional<double> wrap_width) = 0;
  std::unique_ptr<TextLayout> layout_text(std::string_view text, float size, int weight,
                                          std::optional<double> wrap_width = std::nullopt) {
    return layout({TextSpan::plain(std::string(text))}, size, weight, wrap_width);
  }

  // Single-line helpers over `layout_text`.
  double caret_x(std::string_view text, float size, int weight, std::size_t char_offset);
  std::size_t hit_char(std::string_view text, float size, int weight, double x);

  void draw_text(Scene& scene, const Affine& t, std::string_view text, Point origin, float size,
                 const Color& color, std::optional<double> wrap_width = std::nullopt);
  void draw_text_weighted(Scene& scene, const Affine& t, std::string_view text, Point origin,
                          float size, int weight, const Color& color,
                          std::optional<double> wrap_width = std::nullopt);
  void draw_layout(Scene& scene, const Affine& t, const TextLayout& layout, Point origin,
                   const Color& color);

 protected:
  float scaled(float size) const { return size * text_scale_; }

 private:
  float text_scale_ = 1.0f;
};

}  // namespace zelk_ui
