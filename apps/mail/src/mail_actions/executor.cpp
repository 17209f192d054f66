/*
 * Binds MailAction to the action framework. Payload bytes decode into a MailActionExecutor, whose
 * apply and debug_text forward to apply_mail_action and debug_text. The TypedPayload
 * specialization goes the other way: it encodes an action as JSON text or wraps it in an executor
 * directly.
 */
#include "mail_actions/executor.hpp"

#include "base/json.hpp"
#include "mail_actions/apply_action.hpp"
#include "mail_actions/debug_text.hpp"

namespace mail::actions {

std::string MailActionExecutor::debug_text() const {
  return actions::debug_text(action_);
}

std::expected<void, zelk_actions::ActionError> MailActionExecutor::apply(
    zelk_document::Document& document) const {
  return apply_mail_action(action_, document);
}

std::expected<zelk_actions::TypedActionBox, zelk_actions::ActionError> mail_action_executor(
    std::string_view payload_kind, std::string_view bytes) {
  auto action = base::json::from_text<MailAction>(bytes);
  if (!action) {
    return std::unexpected(zelk_actions::ActionError::undecodable(payload_kind, action.error()));
  }
  return std::make_unique<MailActionExecutor>(std::move(*action));
}

void register_payload_kind(zelk_actions::ActionRegistry& registry, std::string_view payload_kind) {
  // The kind is copied into the lambda so the factory does not depend on the caller's string
  // living on; the kind the framework passes in is ignored.
  registry.register_kind(std::string(payload_kind), [kind = std::string(payload_kind)](
                                                        std::string_view, std::string_view bytes) {
    return mail_action_executor(kind, bytes);
  });
}

}  // namespace mail::actions

std::expected<std::string, std::string> zelk_actions::TypedPayload<mail::MailAction>::encode(
    const mail::MailAction& action) {
  // An exception from the serializer becomes the error string instead of propagating.
  try {
    return base::json::to_text(action);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

zelk_actions::TypedActionBox zelk_actions::TypedPayload<mail::MailAction>::executor(
    const mail::MailAction& action) {
  // The action is copied into the executor, since its constructor takes the action by value.
  return std::make_unique<mail::actions::MailActionExecutor>(action);
}
