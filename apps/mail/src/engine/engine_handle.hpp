#pragma once
// The engine thread "mail-engine" and what the application keeps of it. The application sends
// commands and polls events without blocking; the thread runs one command at a time in arrival
// order and follows each with exactly one Finished. Dropping the handle ends the thread once
// the command in progress is done.
#include <expected>
#include <memory>
#include <string>

#include "base/channel.hpp"
#include "engine/backend.hpp"
#include "engine/live_backend.hpp"

namespace mail::engine {

struct EngineHandle {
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

// The body of "mail-engine"; returns when every command sender is gone.
void engine_worker_loop(std::unique_ptr<MailBackend> backend,
                        base::Receiver<EngineCommand> commands, base::Sender<EngineEvent> events);

}  // namespace mail::engine
