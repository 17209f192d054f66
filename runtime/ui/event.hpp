#pragma once
// Input events as widgets receive them. Pointer positions stay in physical pixels; a widget divides
// them by the scale factor it is handed. Buttons carry no position: the last move gives it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ui/geometry.hpp"
#include "ui/scale.hpp"

namespace zelk_ui {

enum class KeyState : std::uint8_t { Pressed, Released };

enum class NamedKey : std::uint8_t {
  Enter,
  Tab,
  Space,
  Escape,
  ArrowUp,
  ArrowDown,
  ArrowLeft,
  ArrowRight,
  Home,
  End,
  PageUp,
  PageDown,
  Backspace,
  Delete,
  F5,
};

std::string_view named_key_name(NamedKey key);
std::optional<NamedKey> named_key_from_name(std::string_view name);

struct Modifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool super_key = false;

  // The platform shortcut modifier: Control, or Super where Command-style shortcuts are used.
  bool shortcut() const { return control || super_key; }
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

struct KeyEvent {
  KeyState state = KeyState::Pressed;
  // Either a named key or the text the key produces (a Control+letter chord still carries its
  // letter).
  std::variant<NamedKey, std::string> key;

  bool pressed() const { return state == KeyState::Pressed; }
  std::optional<NamedKey> named() const {
    if (const auto* k = std::get_if<NamedKey>(&key)) return *k;
    return std::nullopt;
  }
  // Empty for named keys.
  std::string_view text() const {
    if (const auto* t = std::get_if<std::string>(&key)) return *t;
    return {};
  }
  bool is(NamedKey k) const { return named() == k; }
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

struct PointerMove {
  Point position;  // physical pixels
  Point logical(double scale) const {
    const double s = usable_scale(scale);
    return {position.x / s, position.y / s};
  }
  friend bool operator==(const PointerMove&, const PointerMove&) = default;
};

enum class PointerButtonKind : std::uint8_t { Primary, Other };
enum class ButtonState : std::uint8_t { Pressed, Released };

struct PointerButton {
  PointerButtonKind button = PointerButtonKind::Primary;
  ButtonState state = ButtonState::Pressed;
  bool primary_press() const {
    return button == PointerButtonKind::Primary && state == ButtonState::Pressed;
  }
  friend bool operator==(const PointerButton&, const PointerButton&) = default;
};

inline constexpr double kScrollLinePixels = 40.0;

struct LineDelta {
  double x = 0;
  double y = 0;
  friend bool operator==(const LineDelta&, const LineDelta&) = default;
};
struct PixelDelta {
  double x = 0;  // physical pixels
  double y = 0;
  friend bool operator==(const PixelDelta&, const PixelDelta&) = default;
};

struct Scroll {
  std::variant<LineDelta, PixelDelta> delta;
  // The vertical part in logical pixels: 40 px a line, or the pixel delta divided by the scale.
  double vertical_logical(double scale) const {
    if (const auto* l = std::get_if<LineDelta>(&delta)) return l->y * kScrollLinePixels;
    return std::get<PixelDelta>(delta).y / usable_scale(scale);
  }
  friend bool operator==(const Scroll&, const Scroll&) = default;
};

// The host can no longer tell what the pointer's buttons do: the window lost the focus or was
// hidden, or the pointer left it with a button held, so its release may never arrive. Every press
// in progress ends here, acting on nothing, as if that button had never gone down.
struct PointerLost {
  friend bool operator==(const PointerLost&, const PointerLost&) = default;
};

using Event = std::variant<KeyEvent, PointerMove, PointerButton, Scroll, PointerLost>;

// A short human-readable form, used by logs and by the script replay tests.
std::string describe(const Event& event);

}  // namespace zelk_ui
