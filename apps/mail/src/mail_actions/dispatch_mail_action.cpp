/*
 * Sends a MailAction through the host under the "mail.action" kind, with a context that names the
 * application and labels the action by its variant. The label comes from the JSON written for the
 * action: its string value, or the only key of a one-key object.
 */
#include "mail_actions/dispatch_mail_action.hpp"

#include "actions/humanize.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "mail_actions/executor.hpp"

namespace mail::actions {

zelk_actions::ActionContext mail_action_context(const MailAction& action) {
  zelk_actions::ActionContext context;
  context.app_id = "org.zelk.Mail";
  context.app_name = "Mail";
  context.label = "Update";
  // An exception from writing is caught so the label stays "Update" and the dispatch still goes
  // ahead.
  try {
    const base::json::Value value = base::json::write(action);
    if (value.is_string()) {
      context.label = zelk_actions::humanize_identifier(value.get<std::string>());
    } else if (value.is_object() && value.size() == 1) {
      context.label = zelk_actions::humanize_identifier(value.begin().key());
    }
  } catch (const std::exception&) {
    // Keeps "Update".
  }
  return context;
}

void dispatch_mail_action(zelk_actions::ActionHost& host, zelk_document::Document& document,
                          const MailAction& action) {
  auto result =
      host.dispatch_with_context(document, kMailActionKind, action, mail_action_context(action));
  // A failure only reaches the log, with the error text and the kind; the caller gets nothing
  // back.
  if (!result) {
    base::log::warn("mail::app", "action dispatch failed",
                    {{"error", result.error().text()}, {"kind", std::string(kMailActionKind)}});
  }
}

}  // namespace mail::actions
