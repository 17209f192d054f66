/*
 * Builds the catalogue's account resources: each account becomes a resource with one "open" view
 * operation that reveals it, and all of them hang as children under a single "mail.accounts"
 * collection. Each call builds fresh resources from the summaries and keeps nothing between calls.
 */
#include "action_catalog/account_resources.hpp"

#include <fmt/core.h>

#include "action_catalog/declarations.hpp"

namespace mail::action_catalog {

zelk_actions::Resource account_resource(const AccountSummary& account) {
  zelk_actions::Resource resource(
      fmt::format("mail.account:{}", account.id), "mail.account",
      account.active ? fmt::format("{} · Active", account.label) : account.label);
  resource.with_action(
      encode_mail_operation_spec("open", "Open account", operation::RevealAccount{account.id}));
  return resource;
}

zelk_actions::Resource account_resources(std::span<const AccountSummary> accounts) {
  zelk_actions::Resource collection("mail.accounts", "mail.account.collection", "Accounts");
  // Children are added in the span's order, so the collection lists accounts in the order the
  // snapshot gives them.
  for (const AccountSummary& account : accounts) collection.with_child(account_resource(account));
  return collection;
}

}  // namespace mail::action_catalog
