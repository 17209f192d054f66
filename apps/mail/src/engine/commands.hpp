#pragma once
// The only two records that cross between the interface thread and "mail-engine": a command the
// interface asks for and an event the engine reports back. Every command carries a fresh random
// request key so that its events can be matched to it; the variant index is the command's kind
// and is echoed in Failed and Finished.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/uuid.hpp"
#include "formats/draft.hpp"
#include "mail_connection/failure_kind.hpp"
#include "oauth/provider.hpp"
#include "records/folder_role.hpp"
#include "records/message.hpp"
#include "stored_formats/stored_formats.hpp"

namespace mail {

// The variant index of EngineCommand, a byte 0-6.
enum class CommandKind : std::uint8_t {
  Connect,
  Refresh,
  SetFlags,
  Move,
  Purge,
  Send,
  OAuthSignIn
};

struct EngineCommand {
  struct Connect {
    StoredConfig account;
    base::Uuid request;
  };
  struct Refresh {
    StoredConfig account;
    base::Uuid request;
    FolderRole folder = FolderRole::Inbox;
  };
  // `message` carries the read and starred values to push.
  struct SetFlags {
    StoredConfig account;
    MailMessage message;
    base::Uuid request;
  };
  // `message` is the record as it was before the move: its folder is the source.
  struct Move {
    StoredConfig account;
    MailMessage message;
    base::Uuid request;
    FolderRole target = FolderRole::Inbox;
  };
  struct Purge {
    StoredConfig account;
    MailMessage message;
    base::Uuid request;
  };
  struct Send {
    StoredConfig account;
    DraftData draft;
    base::Uuid request;
  };
  // `account_key` is the e-mail address under which the tokens are stored.
  struct OAuthSignIn {
    std::string account_key;
    std::string login_hint;
    base::Uuid request;
    oauth::MailProvider provider;
  };

  using Variant = std::variant<Connect, Refresh, SetFlags, Move, Purge, Send, OAuthSignIn>;
  Variant value;

  // Each constructor draws a fresh version-4 request key.
  static EngineCommand connect(StoredConfig account);
  static EngineCommand refresh(StoredConfig account, FolderRole folder);
  static EngineCommand set_flags(StoredConfig account, MailMessage message);
  static EngineCommand move_to(StoredConfig account, MailMessage message, FolderRole target);
  static EngineCommand purge(StoredConfig account, MailMessage message);
  static EngineCommand send(StoredConfig account, DraftData draft);
  static EngineCommand oauth_sign_in(std::string account_key, std::string login_hint,
                                     oauth::MailProvider provider);

  base::Uuid request() const;
  CommandKind kind() const;
};

struct EngineEvent {
  // A Connect succeeded; sent before FoldersListed.
  struct Connected {
    base::Uuid request;
    std::string email;
  };
  struct FoldersListed {
    base::Uuid request;
    std::string email;
    std::vector<std::string> folders;  // server mailbox names, in the server's order
  };
  // A Refresh succeeded; `messages` may be empty.
  struct Synced {
    FolderRole folder = FolderRole::Inbox;
    base::Uuid request;
    std::string email;
    std::vector<MailMessage> messages;
  };
  // A Send succeeded; `bytes` is the size of the submitted message text and `message_id` the
  // Message-ID written into it (without angle brackets). The copy filed in the Sent folder is
  // part of the same command: `sent_copy_failure` says why there is none.
  struct Delivered {
    std::uint64_t bytes = 0;
    base::Uuid request;
    std::string message_id;
    std::optional<std::string> sent_copy_failure;
  };
  // An OAuthSignIn stored its tokens; `email` is the command's account_key.
  struct SignedIn {
    base::Uuid request;
    std::string email;
  };
  // `op` names the operation, `message` is already fit to show to the user and `cause` says why
  // it failed, so that nobody has to read the words again.
  struct Failed {
    CommandKind kind = CommandKind::Connect;
    base::Uuid request;
    std::string op;
    std::string message;
    FailureKind cause = FailureKind::Other;
  };
  // After every command, always its last event.
  struct Finished {
    base::Uuid request;
    CommandKind kind = CommandKind::Connect;
  };
  // An earlier flag, move or purge that had waited for its server was sent while `request` ran
  // and the server refused it, so it is given up. `kind` is the running command's, `op` names
  // the change, `message` is fit to show.
  struct ChangeDropped {
    base::Uuid request;
    CommandKind kind = CommandKind::Connect;
    std::string op;
    std::string message;
  };

  using Variant = std::variant<Connected, FoldersListed, Synced, Delivered, SignedIn, Failed,
                               Finished, ChangeDropped>;
  Variant value;
};

}  // namespace mail
