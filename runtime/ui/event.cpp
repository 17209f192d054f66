/*
 * Maps `NamedKey` values to and from names through one table, and renders any event as a one-line
 * string. Both lookups scan the same table, so each listed name round-trips. A key missing from
 * the table prints as "?".
 */
#include "ui/event.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace zelk_ui {

namespace {

// The declared size must match the entries: listing a sixteenth entry without raising 15 fails to
// compile. A key left out only prints "?" and cannot be parsed.
constexpr std::array<std::pair<NamedKey, std::string_view>, 15> kNames{{
    {NamedKey::Enter, "Enter"},
    {NamedKey::Tab, "Tab"},
    {NamedKey::Space, "Space"},
    {NamedKey::Escape, "Escape"},
    {NamedKey::ArrowUp, "ArrowUp"},
    {NamedKey::ArrowDown, "ArrowDown"},
    {NamedKey::ArrowLeft, "ArrowLeft"},
    {NamedKey::ArrowRight, "ArrowRight"},
    {NamedKey::Home, "Home"},
    {NamedKey::End, "End"},
    {NamedKey::PageUp, "PageUp"},
    {NamedKey::PageDown, "PageDown"},
    {NamedKey::Backspace, "Backspace"},
    {NamedKey::Delete, "Delete"},
    {NamedKey::F5, "F5"},
}};

}  // namespace

std::string_view named_key_name(NamedKey key) {
  for (const auto& [k, name] : kNames) {
    if (k == key) return name;
  }
  return "?";
}

std::optional<NamedKey> named_key_from_name(std::string_view name) {
  for (const auto& [k, n] : kNames) {
    // The match is exact and case-sensitive: "enter" gives no key.
    if (n == name) return k;
  }
  return std::nullopt;
}

std::string describe(const Event& event) {
  struct Visitor {
    std::string operator()(const KeyEvent& k) const {
      const char* state = k.pressed() ? "press" : "release";
      if (auto n = k.named()) return fmt::format("key {} {}", state, named_key_name(*n));
      // For example, pressing a letter key gives: key press text "a".
      return fmt::format("key {} text \"{}\"", state, k.text());
    }
    std::string operator()(const PointerMove& m) const {
      // The coordinates are physical pixels as stored, not divided by the scale.
      return fmt::format("move {} {}", m.position.x, m.position.y);
    }
    std::string operator()(const PointerButton& b) const {
      return fmt::format("button {} {}",
                         b.button == PointerButtonKind::Primary ? "primary" : "other",
                         b.state == ButtonState::Pressed ? "pressed" : "released");
    }
    std::string operator()(const Scroll& s) const {
      if (const auto* l = std::get_if<LineDelta>(&s.delta))
        return fmt::format("scroll lines {} {}", l->x, l->y);
      // `Scroll` holds only these two alternatives, so after the `LineDelta` check this `get`
      // cannot throw.
      const auto& p = std::get<PixelDelta>(s.delta);
      return fmt::format("scroll pixels {} {}", p.x, p.y);
    }
    std::string operator()(const PointerLost&) const { return "pointer lost"; }
  };
  // `visit` needs an overload for every `Event` alternative, so adding one fails to compile until
  // `Visitor` handles it.
  return std::visit(Visitor{}, event);
}

}  // namespace zelk_ui
