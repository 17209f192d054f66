/*
 * Maps payload kinds to executor factories, decodes payload bytes through the matching factory,
 * and runs the decoded executor under the document's own actor with no context.
 */
#include "actions/registry.hpp"

namespace zelk_actions {

void ActionRegistry::register_kind(std::string payload_kind, ExecutorFactory factory) {
  factories_.insert_or_assign(std::move(payload_kind), std::move(factory));
}

bool ActionRegistry::contains(std::string_view payload_kind) const {
  return factories_.find(payload_kind) != factories_.end();
}

std::expected<TypedActionBox, ActionError> ActionRegistry::decode(std::string_view payload_kind,
                                                                  std::string_view bytes) const {
  const auto it = factories_.find(payload_kind);
  // An empty factory is treated like an unregistered kind, so it is never called.
  if (it == factories_.end() || !it->second) {
    return std::unexpected(ActionError::unknown_kind(payload_kind));
  }
  // The factory receives the kind as well as the bytes; its decoding error is returned unchanged.
  return it->second(payload_kind, bytes);
}

std::expected<void, ActionError> ActionRegistry::execute(zelk_document::Document& document,
                                                         const ActionPayload& payload,
                                                         LocalTransport& transport) const {
  auto executor = decode(payload.kind, payload.bytes);
  if (!executor) return std::unexpected(executor.error());
  // Decoding succeeded, so the executor is dispatched with the document's actor id and no context,
  // and its record goes to the caller's transport.
  return dispatch_by(document, **executor, document.actor_id(), transport);
}

}  // namespace zelk_actions
