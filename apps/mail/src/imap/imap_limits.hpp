#pragma once
// How long an IMAP operation may wait on a server. A stalled server must not hold the engine
// thread: every later command, Send included, waits behind it.
#include <chrono>

namespace mail::imap {

struct ImapLimits {
  std::chrono::seconds connect{20};    // TCP connection and TLS handshake
  std::chrono::seconds operation{60};  // each command's response
};

}  // namespace mail::imap
