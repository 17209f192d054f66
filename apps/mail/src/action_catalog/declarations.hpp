#pragma once
// The fixed declaration shapes of the catalogue: an action whose payload is encoded once, when
// the declaration is built, and handed out as a copy on every invocation.
#include <string>

#include "actions/action_spec.hpp"
#include "formats/mail_action.hpp"
#include "formats/mail_operation.hpp"

namespace mail::action_catalog {

// A document change under "mail.action", with the hint flag set.
zelk_actions::ActionSpec encode_mail_action_spec(std::string id, std::string title,
                                                 const MailAction& action);
// A view operation under "mail.operation".
zelk_actions::ActionSpec encode_mail_operation_spec(std::string id, std::string title,
                                                    const MailOperation& operation);
// An effect operation under "mail.operation"; contract and availability are the caller's.
zelk_actions::ActionSpec encode_mail_effect_spec(std::string id, std::string title,
                                                 const MailOperation& operation);

}  // namespace mail::action_catalog
