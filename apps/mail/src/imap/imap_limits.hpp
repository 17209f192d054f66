#pragma once
// How long an IMAP operation may wait on a server, and how much it may take from it. A stalled
// server must not hold the engine thread: every later command, Send included, waits behind it.
#include <chrono>
#include <cstddef>
#include <memory>

#include "base/cancellation.hpp"

namespace mail::imap {

struct ImapLimits {
  std::chrono::seconds connect{20};  // TCP connection and TLS handshake, together
  // Each command as a whole: it may run past this only while data keeps moving. At the end of
  // every such span since the command began, the span must have carried at least
  // `min_bytes_per_second` times its length (read and written together), else the command ends
  // as timed out. With the defaults: 60 KiB in each minute, 1 KiB/s on average. A server that
  // sends a byte now and then no longer holds the engine until the session's bound.
  std::chrono::seconds operation{60};
  // Bounds on the whole session, so a server that keeps sending (a huge literal, endless
  // untagged lines, a byte at a time) cannot fill the memory or hold the engine for ever. A
  // refresh reads fifty whole messages, large attachments included.
  std::chrono::seconds session{15 * 60};
  std::size_t max_received_bytes = std::size_t{512} << 20;
  // Bounds on one command's response. libetpan keeps every untagged response of a command in
  // memory, at a hundred bytes and more for each short line, so these bound memory rather than
  // traffic. Only the fetch of the newest messages may use the whole session's bytes.
  std::size_t max_command_bytes = std::size_t{16} << 20;
  std::size_t max_untagged_responses = 100'000;
  std::size_t max_search_results = 1'000'000;
  std::size_t max_response_items = 1'000'000;
  std::size_t min_bytes_per_second = 1024;

  std::size_t min_bytes_per_operation() const {
    return min_bytes_per_second * static_cast<std::size_t>(operation.count());
  }
  // Ends the session's socket when the engine shuts down (none: nothing can end it early).
  std::shared_ptr<base::Cancellation> cancel{};
};

// Which byte bound a command's response has.
enum class ResponseSize { Short, Messages };

}  // namespace mail::imap
