#pragma once
// What assistive technology or automation asks of a node addressed by its semantic id.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace zelk_ui {

// Plain invocations, numbered 0 to 6.
enum class Invocation : std::uint8_t {
  Activate = 0,
  Focus = 1,
  Toggle = 2,
  Increment = 3,
  Decrement = 4,
  Expand = 5,
  Collapse = 6,
};

struct SetValue {
  std::string text;
  friend bool operator==(const SetValue&, const SetValue&) = default;
};

struct SemanticAction {
  std::string address;  // the node's semantic id
  std::variant<Invocation, SetValue> kind = Invocation::Activate;
  friend bool operator==(const SemanticAction&, const SemanticAction&) = default;
};

std::string_view invocation_name(Invocation kind);

}  // namespace zelk_ui
