#include <gtest/gtest.h>

#include <thread>

#include "base/channel.hpp"
#include "base/thread.hpp"

namespace {

TEST(Channel, DeliversInOrderAndReportsDisconnection) {
  auto [tx, rx] = base::Channel<int>::make();
  std::optional<int> out;
  EXPECT_EQ(rx.try_recv(out), base::TryRecv::empty);
  {
    auto worker_tx = tx;
    base::spawn_joinable("test-worker", [worker_tx] {
      for (int i = 0; i < 100; ++i) worker_tx.send(i);
    }).join();
  }
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(rx.try_recv(out), base::TryRecv::value);
    EXPECT_EQ(out, i);
  }
  { auto drop = std::move(tx); }
  EXPECT_EQ(rx.try_recv(out), base::TryRecv::disconnected);
  EXPECT_FALSE(rx.recv());
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
  auto [tx, rx] = base::Channel<int>::make();
  { auto drop = std::move(rx); }
  EXPECT_FALSE(tx.send(1));
}

TEST(Thread, AnEscapedExceptionEndsOnlyTheThread) {
  base::spawn_joinable("mail-test-thread-with-a-long-name", [] {
    throw std::runtime_error("boom");
  }).join();
  SUCCEED();
}

}  // namespace
