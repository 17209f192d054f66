#include "engine/live_backend.hpp"

#include <fmt/format.h>

#include "base/json.hpp"
#include "identity/secret_vault.hpp"
#include "imap/imap_operations.hpp"
#include "oauth/provider.hpp"
#include "oauth/sign_in.hpp"
#include "outgoing/outgoing_message.hpp"

namespace mail::engine {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string_view LiveBackend::operation_name(CommandKind kind) const {
  switch (kind) {
    case CommandKind::Connect:
      return "connect";
    case CommandKind::Refresh:
      return "fetch";
    case CommandKind::SetFlags:
      return "flag";
    case CommandKind::Move:
      return "move";
    case CommandKind::Purge:
      return "purge";
    case CommandKind::Send:
      return "smtp";
    case CommandKind::OAuthSignIn:
      return "oauth";
  }
  return "engine";
}

void LiveBackend::execute(EngineCommand command, const EventSender& events) {
  const CommandKind kind = command.kind();
  const base::Uuid request = command.request();
  const auto fail_with = [&](MailFailure failure) {
    events.send({EngineEvent::Failed{kind, request, std::string(operation_name(kind)),
                                     std::move(failure.text), failure.kind}});
  };
  // A failure of our own making, not the server's.
  const auto fail = [&](std::string message) { fail_with(other_failure(std::move(message))); };
  // No credential to offer, or no sign-in completed: the account needs signing in again.
  const auto fail_sign_in = [&](std::string message) {
    fail_with(worded_failure(FailureKind::Authentication, std::move(message)));
  };
  const auto report = [&](const MailResult<void>& outcome) {
    if (!outcome) fail_with(outcome.error());
  };
  const zelk_net::TlsConfig& tls = *settings_.tls;
  const imap::ImapLimits& limits = settings_.imap_limits;
  // Every command but the sign-in needs the account's credential first; without one nothing
  // else is tried.
  const auto credential_for = [&](const StoredConfig& account) -> std::optional<MailCredential> {
    auto credential = resolve_credential(account, settings_.credentials);
    if (!credential) {
      fail_sign_in(credential.error());
      return std::nullopt;
    }
    return std::move(*credential);
  };

  std::visit(
      Overloaded{
          [&](EngineCommand::Connect& c) {
            auto credential = credential_for(c.account);
            if (!credential) return;
            auto folders = imap::list_server_folders(c.account, *credential, tls, limits);
            if (!folders) return fail_with(folders.error());
            events.send({EngineEvent::Connected{request, c.account.email}});
            events.send(
                {EngineEvent::FoldersListed{request, c.account.email, std::move(*folders)}});
          },
          [&](EngineCommand::Refresh& c) {
            auto credential = credential_for(c.account);
            if (!credential) return;
            auto messages = imap::sync_folder(c.account, *credential, c.folder, tls, limits);
            if (!messages) return fail_with(messages.error());
            events.send(
                {EngineEvent::Synced{c.folder, request, c.account.email, std::move(*messages)}});
          },
          [&](EngineCommand::SetFlags& c) {
            auto credential = credential_for(c.account);
            if (!credential) return;
            report(imap::push_message_flags(c.account, *credential, c.message, tls, limits));
          },
          [&](EngineCommand::Move& c) {
            auto credential = credential_for(c.account);
            if (!credential) return;
            report(imap::move_message(c.account, *credential, c.message, c.target, tls, limits));
          },
          [&](EngineCommand::Purge& c) {
            auto credential = credential_for(c.account);
            if (!credential) return;
            report(imap::purge_message(c.account, *credential, c.message, tls, limits));
          },
          [&](EngineCommand::Send& c) {
            auto credential = credential_for(c.account);
            if (!credential) return;
            const Contact sender = Contact::make(c.account.display_name, c.account.email);
            auto built = outgoing::build_outgoing_message(settings_.blobs, sender, c.draft);
            if (!built) return fail(built.error());
            auto sent =
                smtp::send_via_smtp(c.account, *credential, *built, c.draft, settings_.smtp);
            if (!sent) return fail_with(sent.error());
            events.send({EngineEvent::Delivered{built->size(), request}});
          },
          [&](EngineCommand::OAuthSignIn& c) {
            const auto client_id = oauth::provider_client_id(c.provider);
            if (!client_id)
              return fail_sign_in(
                  fmt::format("set {} to sign in", oauth::provider_client_id_variable(c.provider)));
            auto tokens = oauth::interactive_sign_in(c.provider, *client_id, c.login_hint,
                                                     oauth::kSignInTimeLimit, settings_.oauth);
            if (!tokens) return fail_sign_in(tokens.error());
            auto vault =
                settings_.credentials.vault_root
                    ? zelk_identity::SecretVault::open_in(*settings_.credentials.vault_root)
                    : zelk_identity::SecretVault::open();
            vault.put(c.account_key, base::json::to_text(*tokens));
            if (auto saved = vault.try_save(); !saved)
              return fail_sign_in(
                  fmt::format("could not save sign-in credentials: {}", saved.error()));
            events.send({EngineEvent::SignedIn{request, c.account_key}});
          },
      },
      command.value);
}

}  // namespace mail::engine
