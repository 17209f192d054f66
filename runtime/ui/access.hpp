#pragma once
// The accessibility tree a widget hands to assistive technology. A node's semantic id is also the
// address that comes back through Widget::perform_semantic_action when the node is activated.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/geometry.hpp"

namespace zelk_ui {

enum class AccessRole : std::uint8_t {
  Application,
  Dialog,
  Group,
  Toolbar,
  List,
  ListItem,
  Tree,
  TreeItem,
  Menu,
  MenuItem,
  Button,
  ToggleButton,
  Switch,
  RadioButton,
  TextField,
  MultilineTextField,
  ProgressIndicator,
  Status,
  Article,
  Document,
  Label,  // plain, non-interactive text
  Image,
};

std::string_view access_role_name(AccessRole role);

enum class Tristate : std::uint8_t { Unset, No, Yes };

inline Tristate tristate(bool value) {
  return value ? Tristate::Yes : Tristate::No;
}

struct AccessStates {
  bool focused = false;
  bool focusable = false;
  bool selected = false;
  bool disabled = false;
  bool busy = false;
  bool modal = false;
  bool protected_value = false;  // the value is a secret and is never exposed
  Tristate checked = Tristate::Unset;
  Tristate expanded = Tristate::Unset;
  // Status nodes: whether updates interrupt the listener (false: announced politely).
  std::optional<bool> live_assertive;
  friend bool operator==(const AccessStates&, const AccessStates&) = default;
};

// FNV-1a 64 over the id's UTF-8 bytes followed by one 0xFF byte; stable across runs and rebuilds.
std::uint64_t stable_node_number(std::string_view semantic_id);

struct AccessPosition {
  std::size_t position = 0;  // 1-based
  std::size_t set_size = 0;
  friend bool operator==(const AccessPosition&, const AccessPosition&) = default;
};

class AccessNode {
 public:
  AccessNode() = default;
  AccessNode(AccessRole role, std::string label) : role_(role), label_(std::move(label)) {}

  AccessNode&& with_description(std::string text) && {
    description_ = std::move(text);
    return std::move(*this);
  }
  AccessNode&& with_value(std::string text) && {
    value_ = std::move(text);
    return std::move(*this);
  }
  AccessNode&& with_semantic_id(std::string id) && {
    set_semantic_id(std::move(id));
    return std::move(*this);
  }
  AccessNode&& with_bounds(Rect bounds) && {
    bounds_ = bounds;
    return std::move(*this);
  }
  AccessNode&& with_position(std::size_t position, std::size_t set_size) && {
    position_ = AccessPosition{position, set_size};
    return std::move(*this);
  }
  AccessNode&& with_states(AccessStates states) && {
    states_ = states;
    return std::move(*this);
  }
  AccessNode&& with_children(std::vector<AccessNode> children) && {
    children_ = std::move(children);
    return std::move(*this);
  }
  AccessNode&& with_child(AccessNode child) && {
    children_.push_back(std::move(child));
    return std::move(*this);
  }

  void set_semantic_id(std::string id);
  void set_description(std::optional<std::string> text) { description_ = std::move(text); }
  void set_value(std::optional<std::string> text) { value_ = std::move(text); }
  void set_bounds(std::optional<Rect> bounds) { bounds_ = bounds; }
  void push_child(AccessNode child) { children_.push_back(std::move(child)); }

  AccessRole role() const { return role_; }
  const std::string& label() const { return label_; }
  const std::optional<std::string>& description() const { return description_; }
  // A protected node never reports its value, whatever was set.
  std::optional<std::string> value() const {
    return states_.protected_value ? std::nullopt : value_;
  }
  const std::optional<std::string>& semantic_id() const { return semantic_id_; }
  std::optional<std::uint64_t> node_number() const { return node_number_; }
  const std::optional<Rect>& bounds() const { return bounds_; }
  const std::optional<AccessPosition>& position() const { return position_; }
  const AccessStates& states() const { return states_; }
  AccessStates& states() { return states_; }
  const std::vector<AccessNode>& children() const { return children_; }
  std::vector<AccessNode>& children() { return children_; }

  // Depth-first search by semantic id.
  const AccessNode* find(std::string_view semantic_id) const;

 private:
  AccessRole role_ = AccessRole::Group;
  std::string label_;
  std::optional<std::string> description_;
  std::optional<std::string> value_;
  std::optional<std::string> semantic_id_;
  std::optional<std::uint64_t> node_number_;
  std::optional<Rect> bounds_;
  std::optional<AccessPosition> position_;
  AccessStates states_;
  std::vector<AccessNode> children_;
};

// The whole tree as compact JSON (keys in a fixed order, absent optionals as null, node numbers as
// 16 lower-case hex digits so that 64-bit values survive every JSON reader).
std::string access_tree_json(const AccessNode& root);

}  // namespace zelk_ui
