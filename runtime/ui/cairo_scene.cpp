/*
 * Paints into an ARGB32 Cairo image surface, either one Cairo allocates or caller-owned memory,
 * with the device scale set so callers draw in logical units. Each paint_ method saves the
 * context, installs its transform, builds a path, fills or strokes it and restores, so no drawing
 * state carries over between calls. Layers nest as saved states: a push adds clips and sometimes a
 * group, and the matching pop composites that group and restores, with depth_ and layers_ kept in
 * step. The surface and its context are replaced only through set_target.
 */
#include "ui/cairo_scene.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/atomic_file.hpp"
#include "base/fatal.hpp"
#include "ui/scale.hpp"

namespace zelk_ui {

// The radius is clamped to half the shorter side, so a 10 x 4 rectangle with radius 5 gets radius
// 2 and fully round ends; a rectangle of no area adds no path. The new sub-path keeps the first
// arc from joining any current point.
void rounded_rect_path(cairo_t* cr, const Rect& r, double radius) {
  const double w = r.width(), h = r.height();
  if (w <= 0 || h <= 0) return;
  const double rad = std::clamp(radius, 0.0, std::min(w, h) / 2);
  if (rad <= 0) {
    cairo_rectangle(cr, r.x0, r.y0, w, h);
    return;
  }
  constexpr double pi = std::numbers::pi;
  cairo_new_sub_path(cr);
  cairo_arc(cr, r.x1 - rad, r.y0 + rad, rad, -pi / 2, 0);
  cairo_arc(cr, r.x1 - rad, r.y1 - rad, rad, 0, pi / 2);
  cairo_arc(cr, r.x0 + rad, r.y1 - rad, rad, pi / 2, pi);
  cairo_arc(cr, r.x0 + rad, r.y0 + rad, rad, pi, 3 * pi / 2);
  cairo_close_path(cr);
}

// The pixel size rounds the scaled logical size up, so a scaled width of 151.5 becomes 152.
CairoScene::CairoScene(Size logical, double scale, std::filesystem::path icon_theme)
    : CairoScene(PixelsKey{},
                 PixelSize{static_cast<int>(std::ceil(logical.width * usable_scale(scale))),
                           static_cast<int>(std::ceil(logical.height * usable_scale(scale)))},
                 scale, std::move(icon_theme)) {}

std::unique_ptr<CairoScene> CairoScene::of_pixels(PixelSize pixels, double scale,
                                                  std::filesystem::path icon_theme) {
  return std::make_unique<CairoScene>(PixelsKey{}, pixels, scale, std::move(icon_theme));
}

// Sizes below one pixel become one. The surface and Cairo context must exist before the Pango
// context, which is created from the Cairo context; empty memory lets Cairo allocate.
CairoScene::CairoScene(PixelsKey, PixelSize pixels, double scale, std::filesystem::path icon_theme,
                       std::span<std::uint8_t> memory, int stride)
    : width_(std::max(1, pixels.width)),
      height_(std::max(1, pixels.height)),
      scale_(usable_scale(scale)),
      icons_(std::move(icon_theme)) {
  set_target(new_target(memory, stride));
  text_context_.reset(pango_cairo_create_context(cr_.get()));
  pango_support::configure_context(text_context_.get());
  layouts_ = pango_support::ShapedLayouts(text_context_.get());
}

std::unique_ptr<CairoScene> CairoScene::on_memory(std::span<std::uint8_t> memory, int stride,
                                                  PixelSize pixels, double scale,
                                                  std::filesystem::path icon_theme) {
  // Empty memory is refused here because the constructor would otherwise quietly fall back to a
  // surface Cairo allocates.
  if (memory.empty()) base::fatal("a painting surface was given no memory");
  return std::make_unique<CairoScene>(PixelsKey{}, pixels, scale, std::move(icon_theme), memory,
                                      stride);
}

// The context is dropped before the surface it draws on, and recreated only after the device scale
// is set on the new surface.
void CairoScene::set_target(cairo_surface_t* target) {
  cr_.reset();
  surface_.reset(target);
  if (cairo_surface_status(target) != CAIRO_STATUS_SUCCESS)
    base::fatal("cannot create the painting surface");
  cairo_surface_set_device_scale(target, scale_, scale_);
  cr_.reset(cairo_create(target));
}

cairo_surface_t* CairoScene::new_target(std::span<std::uint8_t> memory, int stride) const {
  return memory.empty() ? cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_)
                        : memory_target(memory, stride);
}

// The stride must be non-negative, a multiple of 4 and at least one row of pixels, and the memory
// must cover every row: width 100 and height 50 need stride 400 or more and at least 20,000 bytes.
cairo_surface_t* CairoScene::memory_target(std::span<std::uint8_t> memory, int stride) const {
  const auto row = static_cast<std::size_t>(width_) * 4;
  if (stride < 0 || static_cast<std::size_t>(stride) < row || stride % 4 != 0 ||
      memory.size() < static_cast<std::size_t>(stride) * static_cast<std::size_t>(height_))
    base::fatal("the memory given to the painting surface does not hold it");
  return cairo_image_surface_create_for_data(memory.data(), CAIRO_FORMAT_ARGB32, width_, height_,
                                             stride);
}

// The new target is checked before anything is copied. Only width x 4 bytes per row are copied,
// since the two strides may differ, and the old surface is released only afterwards by set_target.
void CairoScene::move_to(std::span<std::uint8_t> memory, int stride) {
  cairo_surface_t* target = memory_target(memory, stride);
  const auto from = pixels();
  const auto from_stride = static_cast<std::size_t>(this->stride());
  const auto row = static_cast<std::size_t>(width_) * 4;
  for (std::size_t y = 0; y < static_cast<std::size_t>(height_); ++y)
    std::copy_n(from.data() + y * from_stride, row,
                memory.data() + y * static_cast<std::size_t>(stride));
  set_target(target);
}

// The old pixels are not carried over, and painted boxes recorded at the old size are discarded.
void CairoScene::resize(PixelSize pixels, std::span<std::uint8_t> memory, int stride) {
  width_ = std::max(1, pixels.width);
  height_ = std::max(1, pixels.height);
  set_target(new_target(memory, stride));
  painted_.clear();
  forget_frames();
}

// A full-surface paint replaces the collected boxes with one box covering the whole surface; both
// records start empty again afterwards.
std::vector<PixelBox> CairoScene::take_painted() {
  std::vector<PixelBox> painted = std::move(painted_);
  painted_.clear();
  if (painted_all_) painted = {PixelBox{0, 0, width_, height_}};
  painted_all_ = false;
  return painted;
}

// Cairo's matrix fields run xx, yx, xy, yy, x0, y0; each is filled from the Affine field of the
// same name.
void CairoScene::set_matrix(const Affine& t) {
  const cairo_matrix_t m{t.xx, t.yx, t.xy, t.yy, t.x0, t.y0};
  cairo_set_matrix(cr_.get(), &m);
}

void CairoScene::set_colour(const Color& c) {
  cairo_set_source_rgba(cr_.get(), c.r, c.g, c.b, c.a);
}

// Recording ends and open layers are popped first, so the fill lands on the surface rather than in
// a group. The identity matrix and the SOURCE operator make it replace every pixel, alpha
// included, instead of blending.
void CairoScene::clear(const Color& c) {
  recording_ = false;
  ops_.clear();
  forget_frames();
  while (depth_ > 0) paint_pop_layer();
  cairo_save(cr_.get());
  cairo_identity_matrix(cr_.get());
  cairo_set_operator(cr_.get(), CAIRO_OPERATOR_SOURCE);
  set_colour(c);
  cairo_paint(cr_.get());
  cairo_restore(cr_.get());
}

void CairoScene::paint_fill_rect(const Affine& t, const Rect& r, const Color& c) {
  if (r.is_empty()) return;
  cairo_save(cr_.get());
  set_matrix(t);
  cairo_rectangle(cr_.get(), r.x0, r.y0, r.width(), r.height());
  set_colour(c);
  cairo_fill(cr_.get());
  cairo_restore(cr_.get());
}

void CairoScene::paint_fill_round_rect(const Affine& t, const Rect& r, double radius,
                                       const Color& c) {
  if (r.is_empty()) return;
  cairo_save(cr_.get());
  set_matrix(t);
  rounded_rect_path(cr_.get(), r, radius);
  set_colour(c);
  cairo_fill(cr_.get());
  cairo_restore(cr_.get());
}

// With r from 0 to 20 and width 1 the path runs at 0.5 and 19.5, so the stroke covers exactly 0 to
// 20; the radius shrinks by the same half width to keep the corners concentric.
void CairoScene::paint_stroke_round_rect(const Affine& t, const Rect& r, double radius,
                                         double line_width, const Color& c, double miter_limit) {
  if (r.is_empty()) return;
  cairo_save(cr_.get());
  set_matrix(t);
  // Centre a one-pixel line on the pixel grid inside the rectangle.
  rounded_rect_path(cr_.get(), r.inset(line_width / 2), std::max(0.0, radius - line_width / 2));
  cairo_set_line_width(cr_.get(), line_width);
  cairo_set_miter_limit(cr_.get(), miter_limit);
  set_colour(c);
  cairo_stroke(cr_.get());
  cairo_restore(cr_.get());
}

void CairoScene::paint_fill_circle(const Affine& t, Point p, double radius, const Color& c) {
  if (radius <= 0) return;
  cairo_save(cr_.get());
  set_matrix(t);
  cairo_new_sub_path(cr_.get());
  cairo_arc(cr_.get(), p.x, p.y, radius, 0, 2 * std::numbers::pi);
  set_colour(c);
  cairo_fill(cr_.get());
  cairo_restore(cr_.get());
}

void CairoScene::paint_stroke_circle(const Affine& t, Point p, double radius, double line_width,
                                     const Color& c) {
  if (radius <= 0) return;
  cairo_save(cr_.get());
  set_matrix(t);
  cairo_new_sub_path(cr_.get());
  cairo_arc(cr_.get(), p.x, p.y, radius, 0, 2 * std::numbers::pi);
  cairo_set_line_width(cr_.get(), line_width);
  set_colour(c);
  cairo_stroke(cr_.get());
  cairo_restore(cr_.get());
}

void CairoScene::paint_line(const Affine& t, Point a, Point b, double line_width, const Color& c) {
  cairo_save(cr_.get());
  set_matrix(t);
  cairo_move_to(cr_.get(), a.x, a.y);
  cairo_line_to(cr_.get(), b.x, b.y);
  cairo_set_line_width(cr_.get(), line_width);
  set_colour(c);
  cairo_stroke(cr_.get());
  cairo_restore(cr_.get());
}

// Eight fills run from the widest, grown by the full blur, to the narrowest, grown by an eighth of
// it, each at an eighth of the colour's alpha; the core lies under all eight, the outermost ring
// under one. The shadow moves only vertically.
void CairoScene::paint_shadow(const Affine& t, const Rect& r, double radius, const ShadowStyle& s) {
  if (r.is_empty()) return;
  // A cheap blur: concentric rounded rectangles whose alphas add up to the shadow colour.
  constexpr int kSteps = 8;
  const Rect base = r.translated(0, s.offset_y);
  cairo_save(cr_.get());
  set_matrix(t);
  for (int i = kSteps; i >= 1; --i) {
    const double grow = s.blur * i / kSteps;
    rounded_rect_path(cr_.get(), base.inset(-grow), radius + grow);
    set_colour(s.color.multiply_alpha(1.0f / kSteps));
    cairo_fill(cr_.get());
  }
  cairo_restore(cr_.get());
}

// Images whose pixel buffer is shorter than width x height are skipped, and so are widths for
// which Cairo wants a padded stride, since the pixels are packed rows.
void CairoScene::paint_image(const Affine& t, const Image& image, const Affine& placement) {
  if (image.is_empty() || image.pixels.size() < static_cast<std::size_t>(image.width) *
                                                    static_cast<std::size_t>(image.height))
    return;
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, image.width);
  if (stride != image.width * 4) return;
  const base::CHandle<cairo_surface_t, cairo_surface_destroy> src(
      cairo_image_surface_create_for_data(
          reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(image.pixels.data())),
          CAIRO_FORMAT_ARGB32, image.width, image.height, stride));
  cairo_save(cr_.get());
  set_matrix(t * placement);
  cairo_set_source_surface(cr_.get(), src.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr_.get()), CAIRO_FILTER_GOOD);
  cairo_rectangle(cr_.get(), 0, 0, image.width, image.height);
  cairo_fill(cr_.get());
  cairo_restore(cr_.get());
}

// pango_cairo_show_layout puts the layout's top-left at the current point, so run.origin is the
// top-left corner of the text, not its baseline.
void CairoScene::paint_text(const Affine& t, const TextRun& run) {
  const pango_support::ShapedLayouts::Shaped shaped = layouts_.get(run);
  if (shaped.text->empty()) return;
  cairo_save(cr_.get());
  set_matrix(t);
  cairo_move_to(cr_.get(), run.origin.x, run.origin.y);
  set_colour(run.color);
  pango_cairo_show_layout(cr_.get(), shaped.layout);
  cairo_restore(cr_.get());
}

// The save and restore contain whatever state icons_ leaves on the context.
void CairoScene::paint_icon(const Affine& t, int icon, const Rect& r, const Color& c) {
  cairo_save(cr_.get());
  set_matrix(t);
  icons_.paint(cr_.get(), icon, r, c);
  cairo_restore(cr_.get());
}

// A layer that is opaque, square and on whole device pixels composites its group back unchanged
// over exactly the pixels a plain clip lets through, so it is painted straight through that clip
// instead: no group to clear and blend back, and icons in it keep their rendered masks.
bool CairoScene::clips_plainly(const Affine& t, const Rect& clip, double radius,
                               float opacity) const {
  // Translucent, rounded, rotated or sheared layers always need a group. The other edges are
  // tested in device pixels: at scale 2 an edge at 10.5 lands on pixel 21 and passes, at scale 1
  // it does not.
  if (opacity < 1.0f || radius > 0 || t.xy != 0 || t.yx != 0) return false;
  const Rect b = t.apply(clip);
  const auto whole = [&](double v) {
    const double px = v * scale_;
    return std::abs(px - std::round(px)) < 1e-9;
  };
  return whole(b.x0) && whole(b.y0) && whole(b.x1) && whole(b.y1);
}

// The save comes first so that the pop's restore removes both clips. reach is in device pixels, so
// under the identity matrix it is divided by the scale. An empty clip gets a zero-size rectangle
// so the layer shows nowhere.
void CairoScene::paint_push_layer(const Affine& t, const Rect& clip, double radius, float opacity,
                                  const PixelBox* reach) {
  cairo_save(cr_.get());
  if (reach != nullptr) {
    cairo_identity_matrix(cr_.get());
    cairo_rectangle(cr_.get(), reach->x0 / scale_, reach->y0 / scale_,
                    (reach->x1 - reach->x0) / scale_, (reach->y1 - reach->y0) / scale_);
    cairo_clip(cr_.get());
  }
  set_matrix(t);
  rounded_rect_path(cr_.get(), clip, radius);
  if (clip.is_empty()) cairo_rectangle(cr_.get(), 0, 0, 0, 0);
  cairo_clip(cr_.get());
  const bool grouped = !clips_plainly(t, clip, radius, opacity);
  if (grouped) cairo_push_group(cr_.get());
  layers_.push_back({opacity, grouped});
  ++depth_;
}

// A grouped layer is painted back with its opacity before the restore, so the layer's clips still
// bound it; a plain layer only restores, lifting its clips.
void CairoScene::paint_pop_layer() {
  if (depth_ == 0) base::fatal("scene layer popped without a push");
  --depth_;
  const OpenLayer layer = layers_.back();
  layers_.pop_back();
  if (layer.grouped) {
    cairo_pop_group_to_source(cr_.get());
    cairo_identity_matrix(cr_.get());
    cairo_paint_with_alpha(cr_.get(), layer.opacity);
  }
  cairo_restore(cr_.get());
}

// Flushing makes pending Cairo drawing visible in memory; the span covers stride x height bytes,
// row padding included.
std::span<const std::uint8_t> CairoScene::pixels() {
  cairo_surface_flush(surface_.get());
  const auto* data = cairo_image_surface_get_data(surface_.get());
  return {data, static_cast<std::size_t>(stride()) * static_cast<std::size_t>(height_)};
}

int CairoScene::stride() const {
  return cairo_image_surface_get_stride(surface_.get());
}

namespace {
// Appends each chunk Cairo hands over to the string and never reports failure.
cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}
}  // namespace

namespace {
// The whole PNG is built in memory before the file is touched, so a failed encoding leaves any
// existing file as it was.
std::expected<void, std::string> write_surface_png(cairo_surface_t* surface,
                                                   const std::filesystem::path& path) {
  cairo_surface_flush(surface);
  std::string bytes;
  if (cairo_surface_write_to_png_stream(surface, append_png, &bytes) != CAIRO_STATUS_SUCCESS) {
    return std::unexpected("cannot encode the frame as PNG");
  }
  return base::write_file_atomically(path, bytes);
}
}  // namespace

std::expected<void, std::string> CairoScene::write_png(const std::filesystem::path& path) {
  return write_surface_png(surface_.get(), path);
}

// The caller's pixels are wrapped in place, not copied; only positive sizes and a stride of at
// least one row pass.
std::expected<void, std::string> write_argb32_png(const std::uint32_t* pixels, int width,
                                                  int height, int stride,
                                                  const std::filesystem::path& path) {
  if (width <= 0 || height <= 0 || stride < width * 4)
    return std::unexpected("empty or malformed image");
  const base::CHandle<cairo_surface_t, cairo_surface_destroy> surface(
      cairo_image_surface_create_for_data(
          reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(pixels)), CAIRO_FORMAT_ARGB32,
          width, height, stride));
  return write_surface_png(surface.get(), path);
}

}  // namespace zelk_ui
