#pragma once
// The root resource "mail.mailbox" with its nine actions, and the input functions behind them.
// Built on the UI thread from a snapshot; the input functions capture nothing mutable and may
// run on any thread.
#include <string>
#include <string_view>
#include <vector>

#include "action_catalog/mailbox_snapshot.hpp"
#include "actions/action_args.hpp"
#include "actions/encoded_action.hpp"
#include "actions/resource.hpp"
#include "base/json.hpp"

namespace mail::action_catalog {

inline constexpr std::string_view kOfflineCode = "account_offline";

// One step of reading the "ids" argument: appends `value` to `ids` when it is a string that,
// trimmed, is non-empty, at most 128 characters, valid UTF-8 and not yet listed, and the list
// holds fewer than 256 ids; anything else is skipped silently.
void accept_action_id(std::vector<std::string>& ids, const base::json::Value& value);

// The "ids" argument folded in order with accept_action_id; empty when absent.
std::vector<std::string> action_ids_argument(const zelk_actions::ActionArgs& args);

// CreateFolder with a fresh folder id and the trimmed name.
zelk_actions::EncodedAction new_folder_handler(std::string_view name);

// PrepareCalendarInvitation from "to", "subject", "body" and "calendar_ics", unchanged; an
// absent text is empty.
zelk_actions::EncodedAction invitation_handler(const zelk_actions::ActionArgs& args);

// The root resource; reads only the snapshot's name and connected flag.
zelk_actions::Resource mailbox_actions(const MailboxSnapshot& snapshot);

}  // namespace mail::action_catalog
