#pragma once
// Named worker threads. The body runs inside a catch-all: no exception ever leaves a thread; an
// escaped one is logged under `target` and the thread ends.
#include <functional>
#include <string>
#include <thread>

namespace base {

// Starts a detached thread named `name` (cut to 15 bytes, the kernel's limit).
void spawn_detached(std::string name, std::function<void()> body);

// Starts a joinable thread named `name`; the caller owns it.
std::jthread spawn_joinable(std::string name, std::function<void()> body);

// For threads that write to sockets through libraries that do not pass MSG_NOSIGNAL: a peer
// that closes its end mid-write then fails that write with EPIPE instead of killing the
// program. The signal stays pending on this thread and is dropped when the thread ends.
void block_sigpipe_on_this_thread();

// Names the calling thread (cut to 15 bytes; a refusal by the system is not an error).
void set_current_thread_name(const std::string& name);

}  // namespace base
