#pragma once
// One background thread for the writes that may take longer than a frame (fsync, large files),
// so the UI thread only hands over what is to be written. Jobs are keyed by the file they
// write: they run one at a time in the order they were queued, and a job queued for a file
// whose earlier job has not started yet replaces that job (the newer content supersedes it) and
// answers for both. Every job answers exactly once, on its own one-shot channel, so a failure
// reaches whoever queued it. The destructor finishes every queued job before it returns.
//
// Queue from any thread; the jobs run on the writer's thread ("zelk-writer"), started with the
// first job.
#include <condition_variable>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/channel.hpp"

namespace base {

class FileWriter {
 public:
  using Outcome = std::expected<void, std::string>;
  using Job = std::function<Outcome()>;

  FileWriter() = default;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  ~FileWriter();

  // Writes `bytes` to `path` as write_file_atomically does.
  Receiver<Outcome> write(std::filesystem::path path, std::string bytes, FileMode mode);
  // Runs `job`, which writes `path` and nothing another key names.
  Receiver<Outcome> run(std::filesystem::path path, Job job);
  // Waits until every job queued so far has finished.
  void flush();

 private:
  struct Queued {
    std::filesystem::path path;
    Job job;
    std::vector<Sender<Outcome>> answers;
  };
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Queued> queue_;
  bool running_job_ = false;
  bool stopping_ = false;
  std::jthread thread_;  // last: it stops before what it reads is destroyed
};

}  // namespace base
