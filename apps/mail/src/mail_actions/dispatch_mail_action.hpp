#pragma once
// The application's own typed dispatch of a MailAction through the toolkit's action host. Its
// outcome is not returned: a failure is logged ("action dispatch failed") and nothing follows.
#include "actions/action_context.hpp"
#include "actions/action_host.hpp"
#include "formats/mail_action.hpp"

namespace mail::actions {

// Application "org.zelk.Mail", name "Mail", and the action's variant name as a label ("Set read"),
// or "Update" when it cannot be told.
zelk_actions::ActionContext mail_action_context(const MailAction& action);

void dispatch_mail_action(zelk_actions::ActionHost& host, zelk_document::Document& document,
                          const MailAction& action);

}  // namespace mail::actions
