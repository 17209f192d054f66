/*
 * Turns every engine command into one Failed event that carries the operation name and a text
 * saying what was not done, so no command reaches a server. Send still builds its message from the
 * draft, so its failure text gives either the built size or the builder's own error.
 */
#include "engine/offline_backend.hpp"

#include <fmt/format.h>

#include "outgoing/outgoing_message.hpp"

namespace mail::engine {

// Only Send and OAuthSignIn get names of their own; every other kind, Connect and Refresh
// included, reports as "offline".
std::string_view OfflineBackend::operation_name(CommandKind kind) const {
  switch (kind) {
    case CommandKind::Send:
      return "send";
    case CommandKind::OAuthSignIn:
      return "oauth";
    default:
      return "offline";
  }
}

void OfflineBackend::execute(EngineCommand command, const EventSender& events) {
  const CommandKind kind = command.kind();
  const base::Uuid request = command.request();
  // Kind and request are read once, before the visit, so every branch reports against the same
  // command.
  const auto fail = [&](std::string message) {
    events.send({EngineEvent::Failed{kind, request, std::string(operation_name(kind)),
                                     std::move(message)}});
  };
  std::visit(
      [&](auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, EngineCommand::Connect>) {
          fail(fmt::format(
              "IMAP is unavailable for {}; rebuild with the live mail backend to connect",
              c.account.email));
        } else if constexpr (std::is_same_v<T, EngineCommand::Refresh>) {
          fail(fmt::format("Cannot refresh {} for {} while IMAP is offline",
                           folder_display_name(c.folder), c.account.email));
        } else if constexpr (std::is_same_v<T, EngineCommand::Send>) {
          const Contact sender = Contact::make(c.account.display_name, c.account.email);
          auto built = outgoing::build_outgoing_message(blobs_, sender, c.draft);
          // Even a successful build fails the command: a 2048-byte message gives "validated 2048
          // MIME bytes locally but did not send". A failed build passes its error text through
          // unchanged.
          fail(built ? fmt::format(
                           "SMTP is offline; validated {} MIME bytes locally but did not send",
                           built->size())
                     : built.error());
        } else if constexpr (std::is_same_v<T, EngineCommand::OAuthSignIn>) {
          fail(fmt::format("OAuth sign-in for {} requires the live build", c.account_key));
        } else {
          // Reached by every alternative not matched above, such as flag, move and purge changes.
          fail("Local change saved; it was not synchronized to IMAP");
        }
      },
      command.value);
}

}  // namespace mail::engine
