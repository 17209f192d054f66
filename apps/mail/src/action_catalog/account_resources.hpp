#pragma once
// "mail.accounts" and one "mail.account:<id>" per configured account, in the snapshot's order.
#include <span>

#include "action_catalog/mailbox_snapshot.hpp"
#include "actions/resource.hpp"

namespace mail::action_catalog {

zelk_actions::Resource account_resource(const AccountSummary& account);
zelk_actions::Resource account_resources(std::span<const AccountSummary> accounts);

}  // namespace mail::action_catalog
