#pragma once
// Executes one MailAction on the local document with every input bounded first. Only Purge can
// fail; every other action succeeds, also when it changes nothing.
#include <expected>

#include "actions/action_error.hpp"
#include "document/document.hpp"
#include "formats/mail_action.hpp"

namespace mail::actions {

inline constexpr std::string_view kPurgeRefusal =
    "every message must still be present in Trash before permanent deletion";

std::expected<void, zelk_actions::ActionError> apply_mail_action(const MailAction& action,
                                                                 zelk_document::Document& document);

}  // namespace mail::actions
