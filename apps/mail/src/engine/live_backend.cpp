#include "engine/live_backend.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/json.hpp"
#include "base/log.hpp"
#include "identity/secret_vault.hpp"
#include "imap/imap_operations.hpp"
#include "ingest/warm_up.hpp"
#include "net/tls_config.hpp"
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

// A change that failed this way never reached a server able to take it, so it waits for the
// next connection: the server could not be reached, or the TLS handshake that comes before any
// sign-in did not complete.
bool waits_for_server(FailureKind kind) {
  switch (kind) {
    case FailureKind::TlsVersion:
    case FailureKind::TlsHandshake:
    case FailureKind::Certificate:
    case FailureKind::HostNameMismatch:
      return true;
    default:
      return server_unreachable(kind);
  }
}

// Why the change is not on the server yet, and that it will be.
std::string kept_text(const std::string& reason, FailureKind kind,
                      const std::expected<void, std::string>& saved) {
  std::string text = reason + (kind == FailureKind::Authentication
                                   ? "; the change is kept and will be sent once the account "
                                     "signs in again"
                                   : "; the change is kept and will be sent when the server can "
                                     "be reached");
  if (!saved) text += fmt::format(" (but only until Mail quits: {})", saved.error());
  return text;
}

}  // namespace

LiveBackend::LiveBackend(LiveSettings settings)
    : settings_(std::move(settings)), pending_(settings_.pending_changes_file) {
  // Every connection a command opens is ended by the one cancellation.
  settings_.imap_limits.cancel = cancel_;
  settings_.smtp.cancel = cancel_;
  settings_.oauth.cancel = cancel_;
}

// Nothing refused the change itself: the server was not reached, the sign-in was refused (the
// user may sign in again), or the engine cut it short while shutting down.
bool LiveBackend::keeps_change(FailureKind kind) const {
  return waits_for_server(kind) || kind == FailureKind::Authentication || cancel_->cancelled();
}

void LiveBackend::record(std::span<const EngineCommand> commands) {
  std::vector<PendingChange> changes;
  for (const EngineCommand& command : commands)
    if (auto change = pending_change_of(command)) changes.push_back(std::move(*change));
  if (auto saved = pending_.add_queued(std::move(changes)); !saved) {
    base::log::warn("mail::engine", "mail: could not save the changes waiting for a server",
                    {{"error", saved.error()}});
  }
}

void LiveBackend::set_aside(EngineCommand command) {
  auto kept = pending_change_of(command);
  if (!kept || pending_.take(command.request())) return;
  if (auto saved = pending_.add(std::move(*kept)); !saved) {
    base::log::warn("mail::engine", "mail: could not save the changes waiting for a server",
                    {{"error", saved.error()}});
  }
}

std::expected<void, MailFailure> LiveBackend::apply_change(const EngineCommand& command,
                                                           const MailCredential& credential,
                                                           imap::EarlierTry earlier) {
  const zelk_net::TlsConfig& tls = *settings_.tls;
  const imap::ImapLimits& limits = settings_.imap_limits;
  if (const auto* c = std::get_if<EngineCommand::SetFlags>(&command.value))
    return imap::push_message_flags(c->account, credential, c->message, tls, limits);
  if (const auto* c = std::get_if<EngineCommand::Move>(&command.value))
    return imap::move_message(c->account, credential, c->message, c->target, tls, limits);
  if (const auto* c = std::get_if<EngineCommand::Purge>(&command.value))
    return imap::purge_message(c->account, credential, c->message, tls, limits, earlier);
  return {};
}

std::expected<void, MailFailure> LiveBackend::send_waiting_changes(
    const StoredConfig& account, const MailCredential& credential, const DropReport* report,
    std::optional<base::Uuid> until) {
  while (const auto change = pending_.first(account.email)) {
    if (change->queued || (until && change->request == *until)) return {};
    const EngineCommand again = command_of(*change, account);
    if (auto done = apply_change(
            again, credential,
            change->unanswered ? imap::EarlierTry::Unanswered : imap::EarlierTry::None);
        !done) {
      // Not reached, or not signed in: the change and everything after it wait for the next
      // connection, in order.
      if (keeps_change(done.error().kind)) {
        if (done.error().unanswered) note_unanswered(account.email, change->request);
        return std::unexpected(std::move(done.error()));
      }
      if (!report) return std::unexpected(std::move(done.error()));
      report->events.send({EngineEvent::ChangeDropped{report->request, report->kind,
                                                      std::string(operation_name(change->kind)),
                                                      std::move(done.error().text)}});
    }
    if (auto saved = pending_.drop_first(account.email); !saved) {
      base::log::warn("mail::engine", "mail: could not save the changes waiting for a server",
                      {{"error", saved.error()}});
    }
  }
  return {};
}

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

// The trust store and the parser's tables: a refresh reads both, and a first one would otherwise
// wait for them.
void LiveBackend::warm_up() {
  if (settings_.tls) zelk_net::preload_trust(*settings_.tls);
  ingest::warm_up_parser();
}

void LiveBackend::execute(EngineCommand command, const EventSender& events) {
  const CommandKind kind = command.kind();
  const base::Uuid request = command.request();
  // Whether the account's server could not be reached: its waiting changes are then tried again.
  bool unreachable = false;
  const DropReport report{request, kind, events};
  const auto fail_with = [&](MailFailure failure) {
    unreachable = waits_for_server(failure.kind);
    events.send({EngineEvent::Failed{kind, request, std::string(operation_name(kind)),
                                     std::move(failure.text), failure.kind}});
  };
  // A failure of our own making, not the server's.
  const auto fail = [&](std::string message) { fail_with(other_failure(std::move(message))); };
  // No credential to offer, or no sign-in completed: the account needs signing in again.
  const auto fail_sign_in = [&](std::string message) {
    fail_with(worded_failure(FailureKind::Authentication, std::move(message)));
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
  // A flag, move or purge goes behind the account's waiting changes, never before them; one
  // that cannot reach the server joins them.
  const auto change = [&](const StoredConfig& account) {
    // Written down before it is tried, so that it outlives the process being killed on the
    // way: when it was queued, or now if it came another way. Taken off once the server has it
    // or has refused it.
    if (!pending_.take(request)) (void)pending_.add(*pending_change_of(command));
    const auto keep = [&](MailFailure failure) {
      fail_with(
          worded_failure(failure.kind, kept_text(failure.text, failure.kind, pending_.written())));
    };
    auto credential = resolve_credential(account, settings_.credentials);
    if (!credential)
      return keep(worded_failure(FailureKind::Authentication, std::move(credential.error())));
    if (auto earlier = send_waiting_changes(account, *credential, &report, request); !earlier)
      return keep(std::move(earlier.error()));
    auto done = apply_change(command, *credential);
    if (!done && keeps_change(done.error().kind)) {
      if (done.error().unanswered) note_unanswered(account.email, request);
      return keep(std::move(done.error()));
    }
    if (auto dropped = pending_.drop(request); !dropped) {
      base::log::warn("mail::engine", "mail: could not save the changes waiting for a server",
                      {{"error", dropped.error()}});
    }
    if (!done) fail_with(std::move(done.error()));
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
            if (auto sent = send_waiting_changes(c.account, *credential, &report); !sent)
              unreachable = waits_for_server(sent.error().kind);
          },
          [&](EngineCommand::Refresh& c) {
            auto credential = credential_for(c.account);
            if (!credential) return;
            auto messages = imap::sync_folder(c.account, *credential, c.folder, tls, limits);
            if (!messages) return fail_with(messages.error());
            events.send(
                {EngineEvent::Synced{c.folder, request, c.account.email, std::move(*messages)}});
            if (auto sent = send_waiting_changes(c.account, *credential, &report); !sent)
              unreachable = waits_for_server(sent.error().kind);
          },
          [&](EngineCommand::SetFlags& c) { change(c.account); },
          [&](EngineCommand::Move& c) { change(c.account); },
          [&](EngineCommand::Purge& c) { change(c.account); },
          [&](EngineCommand::Send& c) {
            auto credential = credential_for(c.account);
            if (!credential) return;
            const Contact sender = Contact::make(c.account.display_name, c.account.email);
            auto built = outgoing::build_message(settings_.blobs, sender, c.draft);
            if (!built) return fail(built.error());
            auto sent =
                smtp::send_via_smtp(c.account, *credential, built->bytes, c.draft, settings_.smtp);
            if (!sent) return fail_with(sent.error());
            // The message is out whatever happens to its copy: a failed copy only adds its
            // reason to the delivery.
            auto filed = imap::save_sent_copy(c.account, *credential, built->bytes,
                                              built->message_id, tls, limits);
            events.send({EngineEvent::Delivered{
                built->bytes.size(), request, std::move(built->message_id),
                filed ? std::nullopt : std::optional<std::string>(std::move(filed.error().text))}});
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
  // A send or a sign-in says nothing about the account's mailbox server.
  if (kind == CommandKind::Send || kind == CommandKind::OAuthSignIn) return;
  std::visit(
      [&](const auto& c) {
        if constexpr (requires { c.account; }) plan_retry(c.account, unreachable);
      },
      command.value);
}

void LiveBackend::note_unanswered(std::string_view account, const base::Uuid& request) {
  if (auto saved = pending_.mark_unanswered(account, request); !saved) {
    base::log::warn("mail::engine", "mail: could not save the changes waiting for a server",
                    {{"error", saved.error()}});
  }
}

void LiveBackend::plan_retry(const StoredConfig& account, bool unreachable) {
  const auto oldest = pending_.first(account.email);
  // A change still queued is sent by its own command, which plans again.
  const bool waiting = oldest && !oldest->queued;
  const auto it = std::ranges::find(retries_, account.email,
                                    [](const Retry& retry) { return retry.account.email; });
  if (!waiting || !unreachable) {
    if (it != retries_.end()) retries_.erase(it);
    return;
  }
  // A command that could not reach the server either keeps the pauses growing or starts them.
  if (it != retries_.end()) {
    it->account = account;
    return;
  }
  retries_.push_back({account, 0, std::chrono::steady_clock::now() + settings_.change_retry});
}

std::optional<std::chrono::steady_clock::time_point> LiveBackend::retry_due() const {
  std::optional<std::chrono::steady_clock::time_point> due;
  for (const Retry& retry : retries_)
    if (!due || retry.due < *due) due = retry.due;
  return due;
}

void LiveBackend::retry() {
  const auto now = std::chrono::steady_clock::now();
  for (auto it = retries_.begin(); it != retries_.end();) {
    if (it->due > now || cancel_->cancelled()) {
      ++it;
      continue;
    }
    ++it->tries;
    bool again = false;
    if (auto credential = resolve_credential(it->account, settings_.credentials)) {
      auto sent = send_waiting_changes(it->account, *credential, nullptr);
      again = !sent && waits_for_server(sent.error().kind) && it->tries < kChangeRetries;
    }
    if (!again) {
      it = retries_.erase(it);
      continue;
    }
    it->due = std::chrono::steady_clock::now() + settings_.change_retry * (1 << it->tries);
    ++it;
  }
}

}  // namespace mail::engine
