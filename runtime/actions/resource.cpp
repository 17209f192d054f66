/*
 * Builds resource trees and action specs. Resources keep their actions and children in the order
 * they were added. The helpers make specs whose input is a fixed result, a given function, or a
 * text handler bound to one parameter named "value". Each spec holds its input as a shared const
 * function, so copies of a spec share the same function.
 */
#include "actions/resource.hpp"

#include <memory>

namespace zelk_actions {

Resource::Resource(std::string id_, std::string kind_, std::string title_)
    : id(std::move(id_)), kind(std::move(kind_)), title(std::move(title_)) {}

Resource& Resource::with_action(ActionSpec action) {
  actions.push_back(std::move(action));
  return *this;
}

Resource& Resource::with_child(Resource child) {
  children.push_back(std::move(child));
  return *this;
}

namespace resource {

ActionSpec payload(std::string id, std::string title, ActionClass action_class,
                   EncodedAction encoded) {
  ActionSpec spec;
  spec.id = std::move(id);
  spec.title = std::move(title);
  spec.action_class = action_class;
  // The result is captured once and returned for any arguments, so a refusal given here refuses
  // every invocation.
  spec.input = std::make_shared<const InputFunction>(
      [encoded = std::move(encoded)](const ActionArgs&) { return encoded; });
  return spec;
}

ActionSpec derive_input(std::string id, std::string title, ActionClass action_class,
                        InputFunction input) {
  ActionSpec spec;
  spec.id = std::move(id);
  spec.title = std::move(title);
  spec.action_class = action_class;
  spec.input = std::make_shared<const InputFunction>(std::move(input));
  return spec;
}

ActionSpec text_input(std::string id, std::string title, std::string description,
                      std::string placeholder,
                      std::function<EncodedAction(std::string_view)> handler) {
  ActionSpec spec = derive_input(std::move(id), std::move(title), ActionClass::DocumentChange,
                                 [handler = std::move(handler)](const ActionArgs& args) {
                                   // A missing or non-string "value" reaches the handler as empty
                                   // text rather than as a refusal.
                                   return handler(args.text("value").value_or(std::string()));
                                 });
  // The parameter is declared required but has no schema, so `check_arguments` does not check it.
  spec.with_param(ActionParam::text("value", std::move(description)))
      .with_placeholder(std::move(placeholder));
  return spec;
}

EncodedAction enforce_operation_type(EncodedAction encoded, std::string_view kind) {
  // A refusal passes through untouched; only a payload of another kind is replaced, e.g.
  // "mail.draft" against "mail.send" gives "Expected a payload of kind mail.send, got mail.draft".
  if (encoded && encoded->kind != kind) {
    return refuse("zelk.invalid_payload_kind",
                  "Expected a payload of kind " + std::string(kind) + ", got " + encoded->kind);
  }
  return encoded;
}

}  // namespace resource
}  // namespace zelk_actions
