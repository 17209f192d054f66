/*
 * Implements every drawing call of a scene with an empty body, so code that works out positions
 * while it paints can run on it for the positions alone. Nothing it is given is kept: shapes,
 * text, images and icons all vanish.
 */
#pragma once
// A scene that paints nothing: the reader lays its conversation out on it once to learn where the
// newest message starts before it paints for real.
#include "ui/scene.hpp"

namespace mail::pane {

class NullScene final : public zelk_ui::Scene {
 public:
  void fill_rect(const zelk_ui::Affine&, const zelk_ui::Rect&, const zelk_ui::Color&) override {}
  void fill_round_rect(const zelk_ui::Affine&, const zelk_ui::Rect&, double,
                       const zelk_ui::Color&) override {}
  void stroke_round_rect(const zelk_ui::Affine&, const zelk_ui::Rect&, double, double,
                         const zelk_ui::Color&, double) override {}
  void fill_circle(const zelk_ui::Affine&, zelk_ui::Point, double, const zelk_ui::Color&) override {
  }
  void stroke_circle(const zelk_ui::Affine&, zelk_ui::Point, double, double,
                     const zelk_ui::Color&) override {}
  void stroke_line(const zelk_ui::Affine&, zelk_ui::Point, zelk_ui::Point, double,
                   const zelk_ui::Color&) override {}
  void fill_shadow(const zelk_ui::Affine&, const zelk_ui::Rect&, double,
                   const zelk_ui::ShadowStyle&) override {}
  void draw_image(const zelk_ui::Affine&, const zelk_ui::Image&, const zelk_ui::Affine&) override {}
  void draw_text(const zelk_ui::Affine&, const zelk_ui::TextRun&) override {}
  void draw_icon(const zelk_ui::Affine&, int, const zelk_ui::Rect&,
                 const zelk_ui::Color&) override {}
  // push_layer keeps no record, so pop_layer has nothing to undo.
  void push_layer(const zelk_ui::Affine&, const zelk_ui::Rect&, double, float) override {}
  void pop_layer() override {}
};

}  // namespace mail::pane
