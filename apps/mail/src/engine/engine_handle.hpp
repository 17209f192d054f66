#pragma once
// The engine thread "mail-engine" and what the application keeps of it. The application sends
// commands and polls events without blocking; the thread runs one command at a time in arrival
// order and follows each with exactly one Finished. A second thread, "mail-intake", takes the
// commands first and lets the backend write down the changes among them before handing them on,
// so that a change queued behind a slow command is on disk while it waits. Dropping the handle
// shuts the engine down in order: no command is taken any more, the one in progress is cancelled,
// and the thread is joined, all within a bounded time, so nothing of it runs while the process
// ends.
#include <chrono>
#include <expected>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "base/channel.hpp"
#include "engine/backend.hpp"
#include "engine/live_backend.hpp"

namespace mail::engine {

// How long a shutdown waits for the cancelled command to end. Cancellation ends network waits
// at once and a send within a second; only a host-name lookup cannot be ended early.
inline constexpr auto kEngineShutdownLimit = std::chrono::seconds(5);

// The running threads: cancelled and joined when destroyed.
class EngineThread {
 public:
  EngineThread() = default;
  EngineThread(std::jthread thread, std::future<void> ended,
               std::shared_ptr<base::Cancellation> cancel, std::jthread intake = {})
      : intake_(std::move(intake)),
        thread_(std::move(thread)),
        ended_(std::move(ended)),
        cancel_(std::move(cancel)) {}
  EngineThread(EngineThread&&) noexcept = default;
  EngineThread& operator=(EngineThread&& other) noexcept;
  EngineThread(const EngineThread&) = delete;
  EngineThread& operator=(const EngineThread&) = delete;
  ~EngineThread() { stop(); }

  // Cancels the command in progress and joins the threads; gives whether the engine ended within
  // `limit` (if not, it is left to end by itself and logged).
  bool stop(std::chrono::milliseconds limit = kEngineShutdownLimit);

 private:
  std::jthread intake_;
  std::jthread thread_;
  std::future<void> ended_;
  std::shared_ptr<base::Cancellation> cancel_;
};

struct EngineHandle {
  EngineThread thread;  // first, so it is stopped last: after the command sender is gone
  base::Sender<EngineCommand> commands;
  base::Receiver<EngineEvent> events;
};

// The live backend, or why it cannot run here.
std::expected<std::unique_ptr<MailBackend>, std::string> build_engine_runtime(
    LiveSettings settings);

// Called once by the application. `blobs` holds the attachments that drafts refer to.
EngineHandle start_engine(zelk_doc::BlobStore blobs);
// The same with the live backend already built (or its failure); a failure is logged and the
// offline backend takes over.
EngineHandle start_engine_with(std::expected<std::unique_ptr<MailBackend>, std::string> live,
                               zelk_doc::BlobStore blobs);

EngineHandle spawn_engine_worker(std::unique_ptr<MailBackend> backend);

// The body of "mail-intake": hands each command from `from_window` to the backend's record and
// then on to `to_engine`, in order; returns once every sender of `from_window` is gone, or once
// `cancel` is cancelled and what was queued until then is handed on.
void engine_intake_loop(std::shared_ptr<MailBackend> backend,
                        base::Receiver<EngineCommand> from_window,
                        base::Sender<EngineCommand> to_engine,
                        std::shared_ptr<base::Cancellation> cancel);

// The body of "mail-engine"; returns when every command sender is gone. While no command waits
// it runs the backend's retries as they fall due. Once `cancel` is cancelled no command runs any
// more: each one still queued, up to the last the senders send, is handed to the backend's
// set_aside.
void engine_worker_loop(std::shared_ptr<MailBackend> backend,
                        base::Receiver<EngineCommand> commands, base::Sender<EngineEvent> events,
                        std::shared_ptr<base::Cancellation> cancel = nullptr);

}  // namespace mail::engine
