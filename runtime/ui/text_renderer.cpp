/*
 * Convenience layer of TextRenderer: the measuring helpers go through the subclass's layout_text,
 * and the drawing helpers pack the text into a TextRun that the scene draws.
 */
#include "ui/text_renderer.hpp"

#include "ui/scene.hpp"

namespace zelk_ui {

double TextRenderer::caret_x(std::string_view text, float size, int weight,
                             std::size_t char_offset) {
  return layout_text(text, size, weight)->caret_at_char(char_offset).x;
}

std::size_t TextRenderer::hit_char(std::string_view text, float size, int weight, double x) {
  auto l = layout_text(text, size, weight);
  // Probes at half the layout's height so the point lands inside the single line, which leaves
  // only x to pick the offset.
  return l->hit_char(Point{x, l->size().height / 2});
}

void TextRenderer::draw_text(Scene& scene, const Affine& t, std::string_view text, Point origin,
                             float size, const Color& color, std::optional<double> wrap_width) {
  draw_text_weighted(scene, t, text, origin, size, 0, color, wrap_width);
}

void TextRenderer::draw_text_weighted(Scene& scene, const Affine& t, std::string_view text,
                                      Point origin, float size, int weight, const Color& color,
                                      std::optional<double> wrap_width) {
  // Empty text draws nothing. The size is multiplied by the text scale here, so the run carries
  // the final pixel size: 14 at scale 1.5 becomes 21.
  if (text.empty()) return;
  TextRun run;
  run.spans.push_back(TextSpan::plain(std::string(text)));
  run.origin = origin;
  run.size = scaled(size);
  run.weight = weight;
  run.color = color;
  run.wrap_width = wrap_width;
  scene.draw_text(t, run);
}

void TextRenderer::draw_layout(Scene& scene, const Affine& t, const TextLayout& layout,
                               Point origin, const Color& color) {
  // Keeps the layout's spans, size, weight and wrap width; only the origin and the colour are
  // replaced.
  TextRun run = layout.run();
  run.origin = origin;
  run.color = color;
  scene.draw_text(t, run);
}

}  // namespace zelk_ui
