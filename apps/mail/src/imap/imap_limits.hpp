#pragma once
// How long an IMAP operation may wait on a server. A stalled server must not hold the engine
// thread: every later command, Send included, waits behind it.
#include <chrono>
#include <cstddef>

namespace mail::imap {

struct ImapLimits {
  std::chrono::seconds connect{20};    // TCP connection and TLS handshake
  std::chrono::seconds operation{60};  // each command's response
  // Bounds on the whole session, so a server that keeps sending (a huge literal, endless
  // untagged lines, a byte at a time) cannot fill the memory or hold the engine for ever. A
  // refresh reads fifty whole messages, large attachments included.
  std::chrono::seconds session{15 * 60};
  std::size_t max_received_bytes = std::size_t{512} << 20;
};

}  // namespace mail::imap
