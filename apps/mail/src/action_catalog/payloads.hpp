#pragma once
// The payloads the catalogue's actions yield: MailActions under "mail.action" for the document
// executor, MailOperations under "mail.operation" for the application's operation hooks.
#include <string>
#include <string_view>
#include <vector>

#include "actions/encoded_action.hpp"
#include "formats/mail_action.hpp"
#include "formats/mail_operation.hpp"
#include "records/folder_role.hpp"

namespace mail::action_catalog {

inline constexpr std::string_view kMailOperationKind = "mail.operation";

// The JSON text of an operation, or the encoder's error.
std::expected<std::string, std::string> encode_mail_operation(const MailOperation& operation);

// Under "mail.action"; serialization cannot fail, and stops the program if it does.
zelk_actions::EncodedAction mail_action_payload(const MailAction& action);

// A PrepareCalendarInvitation with the texts unchanged, under "mail.operation"; an encoding
// failure is the refusal "zelk.invalid_arguments".
zelk_actions::EncodedAction invitation_payload(std::string to, std::string subject,
                                               std::string body, std::string calendar_ics);

MailAction move_payload(std::vector<std::string> ids, FolderRole role);
MailAction create_folder_payload(std::string id, std::string name);
MailAction rename_folder_payload(std::string id, std::string name);
MailAction delete_folder_payload(std::string id);
MailAction add_label_payload(std::vector<std::string> ids, std::string label);
MailAction remove_label_payload(std::vector<std::string> ids, std::string label);

}  // namespace mail::action_catalog
