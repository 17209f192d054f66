#pragma once
// The mailbox changes (flags, moves, permanent deletions) that could not reach their server,
// in the order they were made, per account, until a connection of that account takes them.
// Owned by the live backend on "mail-engine". With a file, every change of the list is written
// through at once (atomically, mode 0600: it names messages of the user's mail), so a restart
// finds what was still waiting.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/commands.hpp"

namespace mail::engine {

struct PendingChange {
  std::string account;                       // the account's e-mail address
  CommandKind kind = CommandKind::SetFlags;  // SetFlags, Move or Purge
  // What the command needs of the message: its Message-ID, folder, read and starred values.
  MailMessage message;
  FolderRole target = FolderRole::Inbox;  // Move only

  bool operator==(const PendingChange&) const = default;
};

// The change a flag, move or purge command makes; none for any other command.
std::optional<PendingChange> pending_change_of(const EngineCommand& command);
// The command that makes the change again, for `account` (which holds the credentials).
EngineCommand command_of(const PendingChange& change, const StoredConfig& account);

class PendingChanges {
 public:
  // Without a file the list lives as long as the process. The file is read at the first use.
  explicit PendingChanges(std::optional<std::filesystem::path> file) : file_(std::move(file)) {}

  // How many changes of the account wait.
  std::size_t count(std::string_view account);
  // The oldest change of the account, if any.
  std::optional<PendingChange> first(std::string_view account);
  // Each gives the failure to write the file; the list in memory has changed either way.
  std::expected<void, std::string> add(PendingChange change);
  std::expected<void, std::string> drop_first(std::string_view account);
  std::expected<void, std::string> drop_last(std::string_view account);

 private:
  void load();
  std::expected<void, std::string> save() const;

  std::optional<std::filesystem::path> file_;
  bool loaded_ = false;
  std::vector<PendingChange> changes_;
};

}  // namespace mail::engine
