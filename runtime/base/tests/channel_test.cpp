/*
 * Tests base::Channel and base::spawn_joinable. Values sent from another thread arrive in order.
 * Once the senders are gone, try_recv reports disconnected and recv gives an empty result, and
 * send fails once the receiver is gone. The last test uses log::Capture to check that an exception
 * escaping a spawned thread's body becomes exactly one error record and ends only that thread.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/channel.hpp"
#include "base/log.hpp"
#include "base/thread.hpp"

namespace {

TEST(Channel, DeliversInOrderAndReportsDisconnection) {
  auto [tx, rx] = base::Channel<int>::make();
  std::optional<int> out;
  EXPECT_EQ(rx.try_recv(out), base::TryRecv::empty);
  {
    // The worker sends through its own copy, leaving tx as the sender the test later drops.
    auto worker_tx = tx;
    base::spawn_joinable("test-worker", [worker_tx] {
      for (int i = 0; i < 100; ++i) worker_tx.send(i);
    }).join();
  }
  for (int i = 0; i < 100; ++i) {
    // join has already seen all 100 sends finish, so try_recv never finds the channel empty here.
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

TEST(Thread, AnEscapedExceptionEndsOnlyTheThreadAndIsLogged) {
  using Fields = std::vector<std::pair<std::string, std::string>>;
  // The full name is logged, though the system keeps only its first 15 bytes.
  const std::string name = "mail-test-thread-with-a-long-name";
  struct Case {
    const char* name;
    std::function<void()> body;
    Fields fields;
  };
  // A thrown value that is no standard exception carries no message, so only the thread field is
  // expected.
  const Case cases[] = {
      {"a standard exception", [] { throw std::runtime_error("boom"); },
       Fields{{"thread", name}, {"error", "boom"}}},
      {"anything else thrown", [] { throw 7; }, Fields{{"thread", name}}},
  };
  for (const Case& c : cases) {
    // A new Capture for each case, so each case sees only its own record.
    base::log::Capture capture;
    base::spawn_joinable(name, c.body).join();
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u) << c.name;
    EXPECT_EQ(records[0].level, base::log::Level::error) << c.name;
    EXPECT_EQ(records[0].target, "mail::app") << c.name;
    EXPECT_EQ(records[0].message, "worker thread ended by an exception") << c.name;
    EXPECT_EQ(records[0].fields, c.fields) << c.name;
  }
}

}  // namespace
