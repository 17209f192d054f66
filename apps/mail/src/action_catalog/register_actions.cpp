/*
 * Makes the registry accept payloads of the mail action kind; it registers nothing else.
 */
#include "action_catalog/register_actions.hpp"

#include "mail_actions/executor.hpp"

namespace mail::action_catalog {

void register_mail_actions(zelk_actions::ActionRegistry& registry) {
  actions::register_payload_kind(registry, actions::kMailActionKind);
}

}  // namespace mail::action_catalog
