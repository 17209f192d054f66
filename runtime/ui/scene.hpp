#pragma once
// The painting surface every widget draws into. Coordinates are logical pixels mapped through the
// transform given with each call; the surface's own device scale is the implementation's business.
#include "ui/geometry.hpp"
#include "ui/image.hpp"
#include "ui/text_style.hpp"
#include "ui/theme.hpp"

namespace zelk_ui {

class Scene {
 public:
  virtual ~Scene() = default;

  virtual void fill_rect(const Affine& t, const Rect& r, const Color& c) = 0;
  virtual void fill_round_rect(const Affine& t, const Rect& r, double radius, const Color& c) = 0;
  virtual void stroke_round_rect(const Affine& t, const Rect& r, double radius, double line_width,
                                 const Color& c, double miter_limit = 10.0) = 0;
  virtual void fill_circle(const Affine& t, Point centre, double radius, const Color& c) = 0;
  virtual void stroke_circle(const Affine& t, Point centre, double radius, double line_width,
                             const Color& c) = 0;
  virtual void stroke_line(const Affine& t, Point a, Point b, double line_width,
                           const Color& c) = 0;
  // A blurred shadow of the rounded rectangle.
  virtual void fill_shadow(const Affine& t, const Rect& r, double radius, const ShadowStyle& s) = 0;
  // `placement` maps image pixels into the logical space of `t`.
  virtual void draw_image(const Affine& t, const Image& image, const Affine& placement) = 0;
  virtual void draw_text(const Affine& t, const TextRun& run) = 0;
  // Icons by the toolkit's icon number (see icons.hpp), fitted into `r`, tinted with `c`.
  virtual void draw_icon(const Affine& t, int icon, const Rect& r, const Color& c) = 0;

  // Layers: everything until the matching pop is clipped to the rounded rectangle (radius 0: plain;
  // half the side of a square: a circle) and composited with `opacity`.
  virtual void push_layer(const Affine& t, const Rect& clip, double radius = 0.0,
                          float opacity = 1.0f) = 0;
  virtual void pop_layer() = 0;

  // The frame loop brackets every frame it paints: a surface that keeps its pixels between frames
  // may then paint again only where the frame differs from the one before.
  virtual void begin_frame() {}
  virtual void end_frame() {}
};

// Pops the layer it pushed when it goes out of scope.
class SceneLayer {
 public:
  SceneLayer(Scene& scene, const Affine& t, const Rect& clip, double radius = 0.0,
             float opacity = 1.0f)
      : scene_(scene) {
    scene_.push_layer(t, clip, radius, opacity);
  }
  ~SceneLayer() { scene_.pop_layer(); }
  SceneLayer(const SceneLayer&) = delete;
  SceneLayer& operator=(const SceneLayer&) = delete;

 private:
  Scene& scene_;
};

}  // namespace zelk_ui
