#pragma once
// A bound on everything one IMAP session reads from its server. libetpan keeps reading as long as
// the server sends (a literal of any announced size, untagged lines without end, one byte a
// minute), so the session's stream reads through a wrapper that stops once too many bytes have
// arrived or the session has run too long. Installed by open_imap_session on the engine thread.
#include <libetpan/libetpan.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace mail::imap {

// What the wrapper has seen; shared by the stream, which may be closed early by libetpan, and
// the session, which reads it to word its failure.
struct ReceiveBudget {
  std::size_t max_bytes = 0;
  std::chrono::steady_clock::time_point deadline;
  std::size_t received = 0;
  bool over_bytes = false;
  bool over_time = false;
  bool exhausted() const { return over_bytes || over_time; }
};

// Puts the wrapper between `stream` and its transport. Every later read fails once `max_bytes`
// have been read or `limit` has passed since now.
std::shared_ptr<const ReceiveBudget> bound_stream_reads(mailstream* stream, std::size_t max_bytes,
                                                        std::chrono::seconds limit);

}  // namespace mail::imap
