#include "engine/commands.hpp"

#include <utility>

namespace mail {

// Each factory fills one alternative of the variant and gives it a new random request key, so two
// equal commands can still be told apart by their events.
EngineCommand EngineCommand::connect(StoredConfig account) {
  return {Connect{std::move(account), base::Uuid::new_v4()}};
}

EngineCommand EngineCommand::refresh(StoredConfig account, FolderRole folder) {
  return {Refresh{std::move(account), base::Uuid::new_v4(), folder}};
}

EngineCommand EngineCommand::set_flags(StoredConfig account, MailMessage message) {
  return {SetFlags{std::move(account), std::move(message), base::Uuid::new_v4()}};
}

EngineCommand EngineCommand::move_to(StoredConfig account, MailMessage message, FolderRole target) {
  return {Move{std::move(account), std::move(message), base::Uuid::new_v4(), target}};
}

EngineCommand EngineCommand::purge(StoredConfig account, MailMessage message) {
  return {Purge{std::move(account), std::move(message), base::Uuid::new_v4()}};
}

EngineCommand EngineCommand::send(StoredConfig account, DraftData draft) {
  return {Send{std::move(account), std::move(draft), base::Uuid::new_v4()}};
}

EngineCommand EngineCommand::oauth_sign_in(std::string account_key, std::string login_hint,
                                           oauth::MailProvider provider) {
  return {
      OAuthSignIn{std::move(account_key), std::move(login_hint), base::Uuid::new_v4(), provider}};
}

base::Uuid EngineCommand::request() const {
  // Every alternative has a `request` member, so one generic lambda serves all seven.
  return std::visit([](const auto& command) { return command.request; }, value);
}

CommandKind EngineCommand::kind() const {
  // This cast relies on CommandKind listing its values in the same order as the alternatives of
  // Variant; changing either order without the other gives wrong kinds.
  return static_cast<CommandKind>(value.index());
}

}  // namespace mail
