#pragma once
// The mailbox changes (flags, moves, permanent deletions) that could not reach their server,
// in the order they were made, per account, until a connection of that account takes them.
// A change is on the list from the moment it is queued for "mail-engine", not only once it is
// tried: the thread that queues it writes it down, and "mail-engine" takes it off once the server
// has it or has refused it, so every member is thread-safe. With a file, every change of the list
// is written through at once (atomically, mode 0600: it names messages of the user's mail), so a
// restart, or a process killed while changes wait behind a slow command, finds all that waited.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <mutex>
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
  // A try of it went out and its answer was lost: the server may have made it already.
  bool unanswered = false;
  // Only while the process lives, never in the file: the command that made the change, and
  // whether that command is still queued, so that its own run sends it and nothing else does.
  base::Uuid request;
  bool queued = false;

  bool operator==(const PendingChange&) const = default;
};

// The change a flag, move or purge command makes (with the command's request); none for any
// other command.
std::optional<PendingChange> pending_change_of(const EngineCommand& command);
// The command that makes the change again, for `account` (which holds the credentials).
EngineCommand command_of(const PendingChange& change, const StoredConfig& account);

class PendingChanges {
 public:
  // Without a file the list lives as long as the process. The file is read at the first use.
  explicit PendingChanges(std::optional<std::filesystem::path> file) : file_(std::move(file)) {}

  // The oldest change of the account, if any.
  std::optional<PendingChange> first(std::string_view account);
  // Each gives the failure to write the file; the list in memory has changed either way.
  std::expected<void, std::string> add(PendingChange change);
  // Changes whose commands were just queued, in order, in one write.
  std::expected<void, std::string> add_queued(std::vector<PendingChange> changes);
  std::expected<void, std::string> drop_first(std::string_view account);
  // Drops the change `request` made, wherever it is.
  std::expected<void, std::string> drop(const base::Uuid& request);
  // Marks the change `request` made (the account's oldest for none) as tried without an answer.
  std::expected<void, std::string> mark_unanswered(std::string_view account,
                                                   const base::Uuid& request);
  // The command `request` is taken from the queue: its change, if on the list as queued, is
  // now an ordinary waiting change. Gives whether it was.
  bool take(const base::Uuid& request);
  // The outcome of the last write of the file.
  std::expected<void, std::string> written() const;

 private:
  void load();
  std::expected<void, std::string> save();

  mutable std::mutex mutex_;
  std::optional<std::string> unwritten_;  // why the last write failed
  std::optional<std::filesystem::path> file_;
  bool loaded_ = false;
  std::vector<PendingChange> changes_;
};

}  // namespace mail::engine
