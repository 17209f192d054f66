#pragma once
// What executes engine commands on "mail-engine": the live backend (IMAP, SMTP, OAuth) or the
// offline one that only says what it did not do. A backend reports every outcome as events;
// the worker loop adds Finished after each command.
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "base/cancellation.hpp"
#include "base/channel.hpp"
#include "engine/commands.hpp"

namespace mail::engine {

using EventSender = base::Sender<EngineEvent>;

class MailBackend {
 public:
  virtual ~MailBackend() = default;
  // Runs one command to completion on the calling thread. Never sends Finished.
  virtual void execute(EngineCommand command, const EventSender& events) = 0;
  // Loads what the first command would otherwise wait for; the engine thread calls it once,
  // before its first command.
  virtual void warm_up() {}
  // Commands just queued for the engine, in order, before it runs them; called on the thread
  // that queues them, possibly while `execute` runs another command. A backend that keeps
  // changes writes them down here, so that a process killed while they wait behind a slow
  // command loses none of them.
  virtual void record(std::span<const EngineCommand> /*commands*/) {}
  // A command the engine takes no more because it is shutting down. A backend that keeps
  // changes for a later connection keeps it; nothing else is done with it.
  virtual void set_aside(EngineCommand /*command*/) {}
  // When the backend wants `retry` run although no command came, if ever: changes that could
  // not reach their server are tried again after a pause, a few times, so that they do not wait
  // for the user's next command once the server is back. Asked before each wait for a command.
  virtual std::optional<std::chrono::steady_clock::time_point> retry_due() const {
    return std::nullopt;
  }
  // Runs what is due; reports nothing, there being no command to report under. Never sends
  // Finished.
  virtual void retry() {}
  // The operation name this backend reports in Failed for a command of `kind`.
  virtual std::string_view operation_name(CommandKind kind) const = 0;
  // What ends the command in progress early when the engine shuts down; none when every
  // command ends promptly by itself. Asked once, before the engine thread starts.
  virtual std::shared_ptr<base::Cancellation> cancellation() const { return nullptr; }
};

}  // namespace mail::engine
