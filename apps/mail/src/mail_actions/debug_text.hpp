#pragma once
// The debug form of a MailAction: `SetRead { ids: ["a"], read: true }`,
// `SaveDraft(DraftData { ... })`, `DiscardDraft`.
#include <string>

#include "formats/mail_action.hpp"

namespace mail::actions {

std::string debug_text(const MailAction& action);

}  // namespace mail::actions
