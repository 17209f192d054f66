#pragma once
// The real painting surface: a Cairo ARGB32 image of the window's physical size. Widgets paint in
// logical pixels; the surface's device scale maps them to physical pixels. Between begin_frame and
// end_frame the calls are recorded instead, and end_frame paints only the tiles where they differ
// from the last frame's: the surface keeps its pixels, so the rest would come out the same.
#include <cairo.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/c_handle.hpp"
#include "ui/damage_grid.hpp"
#include "ui/icons.hpp"
#include "ui/pango_support.hpp"
#include "ui/scene.hpp"
#include "ui/shaped_layouts.hpp"

namespace zelk_ui {

// A size in device pixels.
struct PixelSize {
  int width = 0;
  int height = 0;
};

class CairoScene final : public Scene {
 public:
  // `logical` is the window size in logical pixels; the image is `logical` x `scale`, rounded up.
  CairoScene(Size logical, double scale, std::filesystem::path icon_theme = kDefaultIconTheme);
  // An image of exactly `pixels`, as a window of that many pixels shows it: its size divided by
  // the scale need not come back to a whole number of pixels when multiplied again. Named, so
  // that a braced size given to the constructor above stays a logical size.
  static std::unique_ptr<CairoScene> of_pixels(
      PixelSize pixels, double scale, std::filesystem::path icon_theme = kDefaultIconTheme);
  // An image of `pixels` on memory the caller owns, such as a window's own pixels, `stride` bytes
  // a row: no second image of the window is held. The memory must outlive the scene or its next
  // move_to.
  static std::unique_ptr<CairoScene> on_memory(
      std::span<std::uint8_t> memory, int stride, PixelSize pixels, double scale,
      std::filesystem::path icon_theme = kDefaultIconTheme);

 private:
  // Lets only of_pixels reach the constructor below, which make_unique needs public.
  struct PixelsKey {
    explicit PixelsKey() = default;
  };

 public:
  // On `memory` when it is given, else on an image of its own.
  CairoScene(PixelsKey, PixelSize pixels, double scale, std::filesystem::path icon_theme,
             std::span<std::uint8_t> memory = {}, int stride = 0);
  ~CairoScene() override = default;
  CairoScene(const CairoScene&) = delete;
  CairoScene& operator=(const CairoScene&) = delete;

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
  void begin_frame() override;
  void end_frame() override;

  // The layouts text is drawn from, kept by what shapes them (see PangoTextRenderer::paint_on).
  pango_support::ShapedLayouts& shaped_layouts() { return layouts_; }

  // The device pixels the last end_frame painted again.
  std::size_t repainted_pixels() const { return repainted_pixels_; }
  // The rectangles painted since the last call, so that a window sends only them to its screen;
  // the whole image when it was painted outside the frames or is new.
  std::vector<PixelBox> take_painted();
  // Goes on painting on `memory` (`stride` bytes a row, as on_memory): the pixels painted so far
  // are copied there, so the next frame still paints only what changed. Between frames only.
  void move_to(std::span<std::uint8_t> memory, int stride);
  // Goes on painting at `pixels`, on `memory` as move_to or else on an image of its own, for a
  // window whose surface is made anew at each size (the old one is gone by then). The next frame
  // paints everything, but what frames reuse (the shaped texts, the icons, the fonts they are set
  // in) stays. Between frames only; the scale stays.
  void resize(PixelSize pixels, std::span<std::uint8_t> memory = {}, int stride = 0);

  // Starts a new frame: every open layer is closed and the surface is cleared to `c`.
  void clear(const Color& c);
  int pixel_width() const { return width_; }
  int pixel_height() const { return height_; }
  double scale() const { return scale_; }
  // Premultiplied ARGB32 rows, `stride` bytes apart.
  std::span<const std::uint8_t> pixels();
  int stride() const;
  std::expected<void, std::string> write_png(const std::filesystem::path& path);

 private:
  // One drawing call of the frame being recorded.
  struct Op {
    enum class Kind : std::uint8_t {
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
    Affine t{};
    Rect r{};  // a line's end points as (x0, y0) and (x1, y1); a circle's centre as (x0, y0)
    double radius = 0;
    double line_width = 0;
    double miter_limit = 0;
    Color color{};
    ShadowStyle shadow{};
    int icon = 0;
    float opacity = 1.0f;
    Affine placement{};
    Image image{};
    TextRun run{};
  };
  // Device pixels a call may touch, in the space of `t`.
  PixelBox device_box(const Affine& t, const Rect& r, double grow) const;
  PixelBox op_box(const Op& op);
  static std::uint64_t op_hash(const Op& op);
  // Folds an axis-aligned FillRect into the damage grid tile by tile.
  void add_fill_damage(const Op& op, const PixelBox& box);
  static bool cut_changes_pixels(const Op& op);
  void paint_op(const Op& op);
  void forget_frames() {
    damage_.forget();
    painted_all_ = true;
  }
  // Paints on `target` from now on; the scene takes the reference.
  void set_target(cairo_surface_t* target);
  // A surface of the scene's size on `memory`, or an image of its own when none is given.
  cairo_surface_t* new_target(std::span<std::uint8_t> memory, int stride) const;
  cairo_surface_t* memory_target(std::span<std::uint8_t> memory, int stride) const;

  void paint_fill_rect(const Affine& t, const Rect& r, const Color& c);
  void paint_fill_round_rect(const Affine& t, const Rect& r, double radius, const Color& c);
  void paint_stroke_round_rect(const Affine& t, const Rect& r, double radius, double line_width,
                               const Color& c, double miter_limit);
  void paint_fill_circle(const Affine& t, Point centre, double radius, const Color& c);
  void paint_stroke_circle(const Affine& t, Point centre, double radius, double line_width,
                           const Color& c);
  void paint_line(const Affine& t, Point a, Point b, double line_width, const Color& c);
  void paint_shadow(const Affine& t, const Rect& r, double radius, const ShadowStyle& s);
  void paint_image(const Affine& t, const Image& image, const Affine& placement);
  void paint_text(const Affine& t, const TextRun& run);
  void paint_icon(const Affine& t, int icon, const Rect& r, const Color& c);
  // `reach`, in device pixels, limits the layer (and its group) further.
  void paint_push_layer(const Affine& t, const Rect& clip, double radius, float opacity,
                        const PixelBox* reach = nullptr);
  void paint_pop_layer();
  bool clips_plainly(const Affine& t, const Rect& clip, double radius, float opacity) const;

  void set_matrix(const Affine& t);
  void set_colour(const Color& c);

  int width_;
  int height_;
  double scale_;
  base::CHandle<cairo_surface_t, cairo_surface_destroy> surface_;
  base::CHandle<cairo_t, cairo_destroy> cr_;  // after the surface, so that it goes first
  int depth_ = 0;
  struct OpenLayer {
    float opacity = 1.0f;
    bool grouped = true;  // painted into a group, composited at the pop
  };
  std::vector<OpenLayer> layers_;
  IconSet icons_;
  base::GObjectPtr<PangoContext> text_context_;
  pango_support::ShapedLayouts layouts_{nullptr};  // on text_context_, so after it
  bool recording_ = false;
  std::vector<Op> ops_;  // the frame being recorded
  DamageGrid damage_;
  std::size_t repainted_pixels_ = 0;
  std::vector<PixelBox> painted_;  // since take_painted
  bool painted_all_ = true;
};

// Encodes premultiplied ARGB32 pixels as a PNG file (written atomically).
std::expected<void, std::string> write_argb32_png(const std::uint32_t* pixels, int width,
                                                  int height, int stride,
                                                  const std::filesystem::path& path);

// Adds the rounded-rectangle path with the radius limited to half the shorter side.
void rounded_rect_path(cairo_t* cr, const Rect& r, double radius);

}  // namespace zelk_ui
