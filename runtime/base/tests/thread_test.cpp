#include "base/thread.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>

#include "base/bounded_run.hpp"

namespace {

using namespace std::chrono_literals;

// Writes to a socket whose peer has closed; gives the errno of the failed write. Without
// SIGPIPE blocked on the calling thread the process dies here instead.
int write_to_closed_peer() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return -1;
  ::close(ends[1]);
  const char byte = 'x';
  const ssize_t written = ::write(ends[0], &byte, 1);
  const int error = written < 0 ? errno : 0;
  ::close(ends[0]);
  return error;
}

TEST(BlockSigpipe, ClosedPeerFailsTheWriteInsteadOfEndingTheProcess) {
  struct Case {
    const char* name;
    std::function<int()> run_on_worker;
  };
  const Case cases[] = {
      {"thread that blocks it itself",
       [] {
         int error = 0;
         base::spawn_joinable("sigpipe-test", [&] {
           base::block_sigpipe_on_this_thread();
           error = write_to_closed_peer();
         }).join();
         return error;
       }},
      {"bounded run's work thread",
       [] {
         const std::atomic<bool> cancel{false};
         auto run = base::run_bounded<int>(
             "sigpipe-bounded", [](const std::atomic<bool>&) { return write_to_closed_peer(); },
             10s, cancel, 50ms);
         return run.end == base::RunEnd::finished ? *run.value : -1;
       }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.run_on_worker(), EPIPE) << c.name;
  }
}

}  // namespace
