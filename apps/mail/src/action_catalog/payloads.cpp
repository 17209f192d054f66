/*
 * Builds the payloads of the mail action catalogue: MailActions encoded under the executor's mail
 * action kind, and MailOperations encoded as JSON text under "mail.operation". The small builders
 * only assemble MailAction values; callers pass them to mail_action_payload to get an
 * EncodedAction.
 */
#include "action_catalog/payloads.hpp"

#include <exception>

#include "base/fatal.hpp"
#include "base/json.hpp"
#include "mail_actions/executor.hpp"

namespace mail::action_catalog {

// Any exception thrown by the JSON encoder becomes its what() text, so callers get an error value
// instead of an unwinding exception.
std::expected<std::string, std::string> encode_mail_operation(const MailOperation& operation) {
  try {
    return base::json::to_text(operation);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

zelk_actions::EncodedAction mail_action_payload(const MailAction& action) {
  auto bytes = zelk_actions::TypedPayload<MailAction>::encode(action);
  // A failed encoding stops the program rather than yielding a refusal, unlike invitation_payload.
  if (!bytes) base::fatal("MailAction is always serializable");
  return zelk_actions::ActionPayload{std::string(actions::kMailActionKind), std::move(*bytes)};
}

zelk_actions::EncodedAction invitation_payload(std::string to, std::string subject,
                                               std::string body, std::string calendar_ics) {
  auto bytes = encode_mail_operation(operation::PrepareCalendarInvitation{
      std::move(to), std::move(subject), std::move(body), std::move(calendar_ics)});
  if (!bytes) {
    // The encoder's own error text is dropped; the caller sees only this fixed refusal code and
    // message.
    return zelk_actions::refuse("zelk.invalid_arguments",
                                "Mail invitation handoff could not be encoded");
  }
  return zelk_actions::ActionPayload{std::string(kMailOperationKind), std::move(*bytes)};
}

MailAction move_payload(std::vector<std::string> ids, FolderRole role) {
  // The role is stored as its folder key string, not as the enum.
  return action::Move{std::move(ids), std::string(folder_key(role))};
}

MailAction create_folder_payload(std::string id, std::string name) {
  return action::CreateFolder{std::move(id), std::move(name)};
}

MailAction rename_folder_payload(std::string id, std::string name) {
  return action::RenameFolder{std::move(id), std::move(name)};
}

MailAction delete_folder_payload(std::string id) {
  return action::DeleteFolder{std::move(id)};
}

MailAction add_label_payload(std::vector<std::string> ids, std::string label) {
  return action::AddLabel{std::move(ids), std::move(label)};
}

MailAction remove_label_payload(std::vector<std::string> ids, std::string label) {
  return action::RemoveLabel{std::move(ids), std::move(label)};
}

}  // namespace mail::action_catalog
