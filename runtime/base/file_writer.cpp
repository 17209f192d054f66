/*
 * Runs file writes on one lazily started thread. run queues a job keyed by its path and merges it
 * into a not-yet-started job for the same path, work pops jobs in order and answers each sender
 * attached, and flush and the destructor wait on the same mutex-guarded queue and flags.
 */
#include "base/file_writer.hpp"

#include <algorithm>
#include <exception>
#include <memory>

#include "base/thread.hpp"

namespace base {

FileWriter::~FileWriter() {
  {
    std::lock_guard lock(mutex_);
    // The worker returns only once the queue is empty, so jobs queued before destruction still
    // run.
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

Receiver<FileWriter::Outcome> FileWriter::write(std::filesystem::path path, std::string bytes,
                                                FileMode mode) {
  // Shared, so the job stays copyable as std::function wants without copying the bytes.
  auto content = std::make_shared<const std::string>(std::move(bytes));
  std::filesystem::path target = path;
  return run(std::move(path), [target = std::move(target), content, mode] {
    return write_file_atomically(target, *content, mode);
  });
}

Receiver<FileWriter::Outcome> FileWriter::run(std::filesystem::path path, Job job) {
  auto [answer, outcome] = oneshot<Outcome>();
  {
    std::lock_guard lock(mutex_);
    // Only a job still queued can be merged into; one already popped runs, and the new one queues
    // behind it.
    const auto waiting = std::ranges::find(queue_, path, &Queued::path);
    if (waiting != queue_.end()) {
      waiting->job = std::move(job);
      waiting->answers.push_back(std::move(answer));
    } else {
      queue_.push_back({std::move(path), std::move(job), {}});
      queue_.back().answers.push_back(std::move(answer));
    }
    // Started under the lock, so two first callers cannot both spawn the thread.
    if (!thread_.joinable()) thread_ = spawn_joinable("zelk-writer", [this] { work(); });
  }
  wake_.notify_one();
  return std::move(outcome);
}

void FileWriter::flush() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return queue_.empty() && !running_job_; });
}

void FileWriter::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return !queue_.empty() || stopping_; });
    if (queue_.empty()) return;
    Queued next = std::move(queue_.front());
    queue_.pop_front();
    // Keeps flush waiting while the popped job runs outside the lock.
    running_job_ = true;
    lock.unlock();
    Outcome outcome;
    try {
      outcome = next.job();
    } catch (const std::exception& e) {
      outcome = std::unexpected(std::string(e.what()));
    } catch (...) {
      outcome = std::unexpected(std::string("unknown error"));
    }
    for (const Sender<Outcome>& answer : next.answers) answer.send(outcome);
    // Drops the job and its senders before relocking, so their captures are released without
    // holding the mutex.
    next = {};
    lock.lock();
    running_job_ = false;
    idle_.notify_all();
  }
}

}  // namespace base
