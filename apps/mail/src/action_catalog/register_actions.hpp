#pragma once
// Makes the toolkit's registry execute "mail.action" payloads; called once at start.
#include "actions/registry.hpp"

namespace mail::action_catalog {

void register_mail_actions(zelk_actions::ActionRegistry& registry);

}  // namespace mail::action_catalog
