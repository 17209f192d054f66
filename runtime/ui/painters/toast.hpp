#pragma once
// The transient status toast at the bottom of a window. Kinds: 0 progress, 1 information,
// 2 warning, 3 error; the kind picks the icon and the tint.
#include <cstdint>
#include <string_view>

#include "ui/scene.hpp"
#include "ui/text_renderer.hpp"
#include "ui/theme.hpp"

namespace zelk_ui {

enum class ToastKind : std::uint8_t { Progress = 0, Info = 1, Warning = 2, Error = 3 };

struct Toast {
  // The toast's rectangle inside `window` for `message`.
  static Rect rect_for(TextRenderer& text, const Rect& window, std::string_view message);
  static void paint_transient(Scene& scene, const Affine& t, TextRenderer& text, const Theme& theme,
                              const Rect& window, std::string_view message, ToastKind kind,
                              float opacity);
};

}  // namespace zelk_ui
