#include "engine/engine_handle.hpp"

#include <gnutls/gnutls.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "base/fatal.hpp"
#include "base/log.hpp"
#include "base/thread.hpp"
#include "engine/offline_backend.hpp"
#include "identity/config_root.hpp"

namespace mail::engine {

std::expected<std::unique_ptr<MailBackend>, std::string> build_engine_runtime(
    LiveSettings settings) {
  // Every live connection runs over GnuTLS; a library that cannot start leaves only offline.
  if (const int code = gnutls_global_init(); code != GNUTLS_E_SUCCESS)
    return std::unexpected(std::string(gnutls_strerror(code)));
  gnutls_global_deinit();
  if (!settings.tls) settings.tls = std::make_shared<const zelk_net::TlsConfig>();
  return std::make_unique<LiveBackend>(std::move(settings));
}

EngineHandle start_engine(zelk_doc::BlobStore blobs) {
  LiveSettings settings{std::make_shared<const zelk_net::TlsConfig>(), blobs, {}, {}, {}, {}, {}};
  if (const auto root = zelk_identity::config_root())
    settings.pending_changes_file = *root / "mail-pending-commands.json";
  return start_engine_with(build_engine_runtime(std::move(settings)), std::move(blobs));
}

EngineHandle start_engine_with(std::expected<std::unique_ptr<MailBackend>, std::string> live,
                               zelk_doc::BlobStore blobs) {
  if (live) return spawn_engine_worker(std::move(*live));
  base::log::warn("mail::engine", "mail: live engine unavailable, using offline backend",
                  {{"error", live.error()}});
  return spawn_engine_worker(std::make_unique<OfflineBackend>(std::move(blobs)));
}

EngineThread& EngineThread::operator=(EngineThread&& other) noexcept {
  if (this != &other) {
    stop();
    intake_ = std::move(other.intake_);
    thread_ = std::move(other.thread_);
    ended_ = std::move(other.ended_);
    cancel_ = std::move(other.cancel_);
  }
  return *this;
}

bool EngineThread::stop(std::chrono::milliseconds limit) {
  if (cancel_) cancel_->cancel();
  // It only writes down and hands on what is queued, so it ends within its poll.
  if (intake_.joinable()) intake_.join();
  if (!thread_.joinable()) return true;
  if (ended_.valid() && ended_.wait_for(limit) != std::future_status::ready) {
    base::log::error("mail::engine", "mail: engine did not stop in time",
                     {{"limit_ms", std::to_string(limit.count())}});
    thread_.detach();
    return false;
  }
  thread_.join();
  return true;
}

EngineHandle spawn_engine_worker(std::unique_ptr<MailBackend> owned) {
  auto [command_sender, command_receiver] = base::Channel<EngineCommand>::make();
  auto [queued_sender, queued_receiver] = base::Channel<EngineCommand>::make();
  auto [event_sender, event_receiver] = base::Channel<EngineEvent>::make();
  std::shared_ptr<MailBackend> backend = std::move(owned);
  std::shared_ptr<base::Cancellation> cancel = backend->cancellation();
  if (!cancel) cancel = base::Cancellation::make();
  // std::function needs a copyable body; each thread's ends travel in one shared box.
  struct IntakeEnds {
    std::shared_ptr<MailBackend> backend;
    base::Receiver<EngineCommand> from_window;
    base::Sender<EngineCommand> to_engine;
    std::shared_ptr<base::Cancellation> cancel;
  };
  struct WorkerEnds {
    std::shared_ptr<MailBackend> backend;
    base::Receiver<EngineCommand> commands;
    base::Sender<EngineEvent> events;
    std::shared_ptr<base::Cancellation> cancel;
    std::promise<void> ended;
  };
  auto intake_ends = std::make_shared<IntakeEnds>(
      IntakeEnds{backend, std::move(command_receiver), std::move(queued_sender), cancel});
  auto ends = std::make_shared<WorkerEnds>(WorkerEnds{
      std::move(backend), std::move(queued_receiver), std::move(event_sender), cancel, {}});
  std::future<void> ended = ends->ended.get_future();
  std::jthread intake;
  std::jthread thread;
  try {
    thread = base::spawn_joinable("mail-engine", [ends]() mutable {
      auto mine = std::move(ends);
      engine_worker_loop(std::move(mine->backend), std::move(mine->commands),
                         std::move(mine->events), mine->cancel);
      mine->ended.set_value();
    });
    intake = base::spawn_joinable("mail-intake", [intake_ends]() mutable {
      auto mine = std::move(intake_ends);
      engine_intake_loop(std::move(mine->backend), std::move(mine->from_window),
                         std::move(mine->to_engine), std::move(mine->cancel));
    });
  } catch (const std::exception&) {
    base::fatal("spawn mail engine worker");
  }
  return EngineHandle{
      EngineThread(std::move(thread), std::move(ended), std::move(cancel), std::move(intake)),
      std::move(command_sender), std::move(event_receiver)};
}

void engine_intake_loop(std::shared_ptr<MailBackend> backend,
                        base::Receiver<EngineCommand> from_window,
                        base::Sender<EngineCommand> to_engine,
                        std::shared_ptr<base::Cancellation> cancel) {
  // How often an idle intake looks whether the engine is shutting down.
  constexpr auto kPoll = std::chrono::milliseconds(200);
  std::vector<EngineCommand> batch;
  for (;;) {
    // Read before the queue is emptied: whatever was queued before the cancel is then taken
    // below, in this last round, and not left behind.
    const bool last = cancel->cancelled();
    if (auto first = from_window.recv_for(kPoll)) batch.push_back(std::move(*first));
    // Whatever else is already queued is written down with it, in one write.
    std::optional<EngineCommand> more;
    base::TryRecv state = base::TryRecv::empty;
    while ((state = from_window.try_recv(more)) == base::TryRecv::value) {
      batch.push_back(std::move(*more));
      more.reset();
    }
    if (!batch.empty()) {
      try {
        backend->record(batch);
      } catch (const std::exception& error) {
        // The commands still run; only their copy on disk is missing.
        base::log::error("mail::engine", "mail: could not write down queued commands",
                         {{"error", error.what()}});
      }
      for (EngineCommand& command : batch) to_engine.send(std::move(command));
      batch.clear();
    }
    if (state == base::TryRecv::disconnected || last) break;
  }
  // Let go before the engine's queue closes, so that the engine thread normally drops the
  // backend itself, after its last command.
  backend.reset();
}

namespace {

// The next command, and meanwhile the backend's retries whenever one is due; none once every
// sender is gone. A shutdown waits for the commands only: they are set aside, not run.
std::optional<EngineCommand> next_command(MailBackend& backend,
                                          base::Receiver<EngineCommand>& commands,
                                          const base::Cancellation* cancel) {
  for (;;) {
    const auto due = cancel && cancel->cancelled() ? std::nullopt : backend.retry_due();
    if (!due) return commands.recv();
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*due - std::chrono::steady_clock::now());
    if (auto command = commands.recv_for(std::max(left, std::chrono::milliseconds(0))))
      return command;
    std::optional<EngineCommand> command;
    if (commands.try_recv(command) != base::TryRecv::empty) return command;
    try {
      backend.retry();
    } catch (const std::exception& error) {
      // Nobody asked for it: the changes stay for the next command.
      base::log::error("mail::engine", "mail: engine retry raised an exception",
                       {{"error", error.what()}});
      return commands.recv();
    }
  }
}

}  // namespace

void engine_worker_loop(std::shared_ptr<MailBackend> backend,
                        base::Receiver<EngineCommand> commands, base::Sender<EngineEvent> events,
                        std::shared_ptr<base::Cancellation> cancel) {
  // A server that closes its end mid-write must fail the command, not kill the program.
  base::block_sigpipe_on_this_thread();
  backend->warm_up();
  for (;;) {
    auto command = next_command(*backend, commands, cancel.get());
    if (!command) break;
    if (cancel && cancel->cancelled()) {
      // A change the user made must outlive the shutdown, so what was not run is set aside.
      // Until the intake lets go: it may still be writing down the last commands it hands on.
      backend->set_aside(std::move(*command));
      while (auto queued = commands.recv()) backend->set_aside(std::move(*queued));
      break;
    }
    const base::Uuid request = command->request();
    const CommandKind kind = command->kind();
    // A fault inside one command becomes that command's failure; the thread goes on.
    std::string fault;
    try {
      backend->execute(std::move(*command), events);
    } catch (const std::exception& error) {
      fault = error.what();
    } catch (...) {
      fault = "unknown error";
    }
    if (!fault.empty()) {
      base::log::error("mail::engine", "mail: engine command raised an exception",
                       {{"kind", std::to_string(static_cast<int>(kind))}});
      events.send({EngineEvent::Failed{kind, request, std::string(backend->operation_name(kind)),
                                       "internal error: " + fault}});
    }
    events.send({EngineEvent::Finished{request, kind}});
  }
}

}  // namespace mail::engine
