/*
 * Checks that a base::Cancellation ends blocking reads on sockets it watches. A recv blocked on a
 * watched socket returns end of stream once cancel() runs. A socket whose watch was dropped before
 * the cancel stays usable both ways, and one watched after the cancel reads end of stream at once.
 * The `far` end of each pair never writes unless the test sends on it.
 */
#include "base/cancellation.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <future>

#include "base/unique_fd.hpp"

namespace {

struct Pair {
  base::UniqueFd near;
  base::UniqueFd far;
};

Pair socket_pair() {
  int fds[2] = {-1, -1};
  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value; on
  // failure both descriptors stay -1.
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  return {base::UniqueFd(fds[0]), base::UniqueFd(fds[1])};
}

// A read the peer never answers ends when the cancellation comes, with end of stream.
TEST(Cancellation, EndsABlockedReadOnAWatchedSocket) {
  auto cancel = base::Cancellation::make();
  Pair pair = socket_pair();
  auto watch = cancel->watch(pair.near.get());
  auto read = std::async(std::launch::async, [&] {
    char byte = 0;
    return ::recv(pair.near.get(), &byte, 1, 0);
  });
  // The 50 ms timeout shows the read really is blocked before the cancel.
  EXPECT_EQ(read.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  cancel->cancel();
  ASSERT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Zero is end of stream, while -1 would mean an error.
  EXPECT_EQ(read.get(), 0);
  EXPECT_TRUE(cancel->cancelled());
}

TEST(Cancellation, ASocketWatchedAfterTheCancellationEndsAtOnceAndAnUnwatchedOneNever) {
  auto cancel = base::Cancellation::make();
  Pair released = socket_pair();
  { auto watch = cancel->watch(released.near.get()); }
  cancel->cancel();
  // No longer watched: still open both ways.
  EXPECT_EQ(::send(released.far.get(), "x", 1, MSG_NOSIGNAL), 1);
  char byte = 0;
  EXPECT_EQ(::recv(released.near.get(), &byte, 1, 0), 1);

  Pair late = socket_pair();
  auto watch = cancel->watch(late.near.get());
  // Returns 0 at once, with no data sent by the peer.
  EXPECT_EQ(::recv(late.near.get(), &byte, 1, 0), 0);
}

}  // namespace
