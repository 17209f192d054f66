#pragma once
// A centred modal card over a dimmed window: the frame describes it, its layout gives the
// rectangles that painting, hit testing and accessibility share.
#include <optional>
#include <string>

#include "ui/scene.hpp"
#include "ui/text_renderer.hpp"
#include "ui/theme.hpp"

namespace zelk_ui {

struct ModalLayout {
  Rect backdrop;                // the whole window
  Rect panel;                   // the card
  Rect header;                  // title band at the top of the card
  Rect content;                 // below the header, inside the card's padding
  std::optional<Rect> control;  // the close button

  // A click dismisses the card when it lies outside the panel or on the close button.
  bool dismisses(double x, double y) const;
};

struct ModalFrame {
  std::string title;
  double height = 400;  // wanted card height; limited by the window
  double max_width = 640;
  bool hover = false;  // the pointer is over the close button
  bool show_close = true;

  static ModalLayout layout(const ModalFrame& frame, const Rect& bounds, TextRenderer& text,
                            const Theme& theme);
  static void paint_backdrop(Scene& scene, const Affine& t, TextRenderer& text, const Theme& theme,
                             const ModalLayout& layout, const ModalFrame& frame);
};

}  // namespace zelk_ui
