#include "base/file_writer.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace {

using Outcome = base::FileWriter::Outcome;

Outcome wait_for(base::Receiver<Outcome>& answer) {
  auto got = answer.recv_for(std::chrono::seconds(30));
  EXPECT_TRUE(got.has_value()) << "no answer";
  return got.value_or(std::unexpected(std::string("no answer")));
}

// Holds the writer's thread inside a job until released, so that later jobs stay queued. The job
// owns what it touches, since the gate may be gone by the time the writer's thread leaves it.
class Gate {
 public:
  base::FileWriter::Job job() {
    return [entered = entered_, released = released_] {
      entered->set_value();
      released.wait();
      return Outcome{};
    };
  }
  void wait_entered() { entered_future_.wait(); }
  void release() { release_.set_value(); }

 private:
  std::shared_ptr<std::promise<void>> entered_ = std::make_shared<std::promise<void>>();
  std::future<void> entered_future_ = entered_->get_future();
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
};

TEST(FileWriter, WritesOfOneFileRunInOrderAndAWaitingOneIsReplaced) {
  test_support::TempDir dir;
  const auto path = dir / "status.json";
  base::FileWriter writer;
  Gate gate;
  std::vector<std::string> ran;
  auto first = writer.run(dir / "other", gate.job());
  gate.wait_entered();
  // Queued behind the gate: the second replaces the first, the third is another file.
  auto superseded = writer.run(path, [&] {
    ran.push_back("superseded");
    return Outcome{};
  });
  auto latest = writer.write(path, "latest", base::FileMode::owner_only);
  auto other = writer.run(dir / "third", [&] {
    ran.push_back("third");
    return Outcome{};
  });
  gate.release();
  EXPECT_TRUE(wait_for(first));
  EXPECT_TRUE(wait_for(superseded));  // answered by the write that replaced it
  EXPECT_TRUE(wait_for(latest));
  EXPECT_TRUE(wait_for(other));
  EXPECT_EQ(ran, std::vector<std::string>{"third"});
  EXPECT_EQ(base::read_file(path).value(), "latest");

  // A job that has started is never replaced: both run, in order.
  Gate running;
  auto started = writer.run(path, running.job());
  running.wait_entered();
  auto after = writer.write(path, "after", base::FileMode::owner_only);
  running.release();
  EXPECT_TRUE(wait_for(started));
  EXPECT_TRUE(wait_for(after));
  EXPECT_EQ(base::read_file(path).value(), "after");
}

TEST(FileWriter, AFailureReachesWhoQueuedIt) {
  test_support::TempDir dir;
  ASSERT_TRUE(base::write_file_atomically(dir / "plain", "a file, not a folder"));
  base::FileWriter writer;
  auto refused = writer.write(dir / "plain" / "inside.json", "x", base::FileMode::owner_only);
  auto thrown = writer.run(dir / "thrown", []() -> Outcome { throw std::runtime_error("boom"); });
  const Outcome first = wait_for(refused);
  ASSERT_FALSE(first);
  EXPECT_FALSE(first.error().empty());
  const Outcome second = wait_for(thrown);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "boom");
  // The writer goes on after failures.
  auto fine = writer.write(dir / "fine", "ok", base::FileMode::readable);
  EXPECT_TRUE(wait_for(fine));
}

TEST(FileWriter, EveryQueuedWriteIsFinishedBeforeTheWriterIsGone) {
  test_support::TempDir dir;
  std::vector<base::Receiver<Outcome>> answers;
  {
    base::FileWriter writer;
    Gate gate;
    answers.push_back(writer.run(dir / "gate", gate.job()));
    gate.wait_entered();
    for (int i = 0; i < 20; ++i) {
      answers.push_back(writer.write(dir / ("file-" + std::to_string(i)), std::to_string(i),
                                     base::FileMode::owner_only));
    }
    gate.release();
  }
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(base::read_file(dir / ("file-" + std::to_string(i))).value(), std::to_string(i));
  }
  for (auto& answer : answers) {
    std::optional<Outcome> got;
    ASSERT_EQ(answer.try_recv(got), base::TryRecv::value);
    EXPECT_TRUE(*got);
  }
}

}  // namespace
