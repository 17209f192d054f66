/*
 * Names accessibility roles, derives stable node numbers and dumps an AccessNode tree as JSON.
 * Setting a semantic id also stores its hash as the node number, so the two always change
 * together. Lookup walks the tree in pre-order, and the dump builds one ordered JSON object per
 * node recursively, children nested under their parent, before serialising the whole tree in one
 * call.
 */
#include "ui/access.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/fnv.hpp"

namespace zelk_ui {

// Every enumerator has a case; the return after the switch is reached only for a value outside the
// enum, such as one cast from a stray byte, and reads as the default role's name.
std::string_view access_role_name(AccessRole role) {
  switch (role) {
    case AccessRole::Application:
      return "application";
    case AccessRole::Dialog:
      return "dialog";
    case AccessRole::Group:
      return "group";
    case AccessRole::Toolbar:
      return "toolbar";
    case AccessRole::List:
      return "list";
    case AccessRole::ListItem:
      return "list_item";
    case AccessRole::Tree:
      return "tree";
    case AccessRole::TreeItem:
      return "tree_item";
    case AccessRole::Menu:
      return "menu";
    case AccessRole::MenuItem:
      return "menu_item";
    case AccessRole::Button:
      return "button";
    case AccessRole::ToggleButton:
      return "toggle_button";
    case AccessRole::Switch:
      return "switch";
    case AccessRole::RadioButton:
      return "radio_button";
    case AccessRole::TextField:
      return "text_field";
    case AccessRole::MultilineTextField:
      return "multiline_text_field";
    case AccessRole::ProgressIndicator:
      return "progress_indicator";
    case AccessRole::Status:
      return "status";
    case AccessRole::Article:
      return "article";
    case AccessRole::Document:
      return "document";
    case AccessRole::Label:
      return "label";
    case AccessRole::Image:
      return "image";
  }
  return "group";
}

// The id's hash is handed on as the starting value for hashing one more byte, 0xFF, which never
// occurs in valid UTF-8.
std::uint64_t stable_node_number(std::string_view semantic_id) {
  const char terminator = static_cast<char>(0xFF);
  return base::fnv1a_64(std::string_view(&terminator, 1), base::fnv1a_64(semantic_id));
}

// The number is taken before `id` is moved into the member, since the moved-from string may no
// longer hold the text.
void AccessNode::set_semantic_id(std::string id) {
  node_number_ = stable_node_number(id);
  semantic_id_ = std::move(id);
}

// Checks this node before its children, so with duplicate ids the first in pre-order wins; a node
// without an id never matches, not even an empty search string.
const AccessNode* AccessNode::find(std::string_view id) const {
  if (semantic_id_ && *semantic_id_ == id) return this;
  for (const auto& child : children_) {
    if (const auto* hit = child.find(id)) return hit;
  }
  return nullptr;
}

namespace {

using Json = nlohmann::ordered_json;

Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// Unset becomes null, so readers can tell it apart from an explicit false.
Json tristate_json(Tristate t) {
  switch (t) {
    case Tristate::Yes:
      return true;
    case Tristate::No:
      return false;
    case Tristate::Unset:
      break;
  }
  return nullptr;
}

// Every key is written for every node, null when absent, in the insertion order ordered_json
// keeps; value() already withholds protected values, so they never reach the dump.
Json node_json(const AccessNode& node) {
  Json out = Json::object();
  out["role"] = access_role_name(node.role());
  out["label"] = node.label();
  out["description"] = optional_text(node.description());
  out["value"] = optional_text(node.value());
  out["semantic_id"] = optional_text(node.semantic_id());
  // Zero-padded hex, so a number of 0xabc reads "0000000000000abc".
  out["node_number"] =
      node.node_number() ? Json(fmt::format("{:016x}", *node.node_number())) : Json(nullptr);
  if (const auto& b = node.bounds()) {
    out["bounds"] = Json::array({b->x0, b->y0, b->x1, b->y1});
  } else {
    out["bounds"] = nullptr;
  }
  if (const auto& p = node.position()) {
    out["position"] = Json::array({p->position, p->set_size});
  } else {
    out["position"] = nullptr;
  }
  const auto& s = node.states();
  Json states = Json::object();
  states["focused"] = s.focused;
  states["focusable"] = s.focusable;
  states["selected"] = s.selected;
  states["disabled"] = s.disabled;
  states["busy"] = s.busy;
  states["modal"] = s.modal;
  states["protected"] = s.protected_value;
  states["checked"] = tristate_json(s.checked);
  states["expanded"] = tristate_json(s.expanded);
  states["live_assertive"] = s.live_assertive ? Json(*s.live_assertive) : Json(nullptr);
  out["states"] = std::move(states);
  Json children = Json::array();
  for (const auto& child : node.children()) children.push_back(node_json(child));
  out["children"] = std::move(children);
  return out;
}

}  // namespace

// Indent -1 gives a single line, and ensure_ascii false keeps non-ASCII labels as UTF-8 instead of
// escapes.
std::string access_tree_json(const AccessNode& root) {
  // Labels come from mail content; never let invalid UTF-8 abort the dump.
  return node_json(root).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace zelk_ui
