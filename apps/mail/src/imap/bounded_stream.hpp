#pragma once
// A bound on everything one IMAP session reads from its server. libetpan keeps reading as long as
// the server sends (a literal of any announced size, untagged lines without end, one byte a
// minute) and keeps what it parsed until the command ends, so the session's stream reads through
// a wrapper that stops once the session has read too much or run too long, or the current
// command's response has grown past its bounds, or once the command has run past its stall limit
// without data moving fast enough (ImapLimits::operation). Installed by start_imap_session on
// the engine thread.
#include <libetpan/libetpan.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "imap/imap_limits.hpp"
#include "imap/response_counter.hpp"
#include "mail_connection/failure_kind.hpp"

namespace mail::imap {

// Which bound stopped the reads.
enum class BoundReached {
  None,
  SessionBytes,
  SessionTime,
  CommandStalled,  // past the stall limit with too little data moving
  CommandBytes,
  UntaggedResponses,
  SearchResults,
  ResponseItems,
  MalformedResponse,  // one libetpan would crash on
};

// What the wrapper has seen; shared by the stream, which may be closed early by libetpan, and
// the session, which starts each command's bounds and reads it to word its failure.
struct ReceiveBudget {
  ImapLimits limits;
  std::chrono::steady_clock::time_point deadline;
  std::size_t received = 0;
  std::size_t command_received = 0;
  std::size_t command_max_bytes = 0;
  ResponseCounter counter;
  BoundReached reached = BoundReached::None;
  // The stall rule: the end of the current span and the bytes moved since its start.
  std::chrono::steady_clock::time_point span_end;
  std::size_t span_moved = 0;
  // Why the transport under the wrapper stopped, when it did (a timeout, a lost connection).
  std::optional<FailureKind> transport_failure;

  bool exhausted() const { return reached != BoundReached::None; }
  // Called before each command is sent.
  void start_command(ResponseSize size);
  // Applies the stall rule at `now`; false (and CommandStalled) once a span ended short.
  bool keeps_moving(std::chrono::steady_clock::time_point now);
  // How long the next read or write may wait before the stall rule would end the command.
  std::chrono::steady_clock::duration time_to_stall(
      std::chrono::steady_clock::time_point now) const;
};

// Puts the wrapper between `stream` and its transport; the session clock starts now.
std::shared_ptr<ReceiveBudget> bound_stream_reads(mailstream* stream, const ImapLimits& limits);

}  // namespace mail::imap
