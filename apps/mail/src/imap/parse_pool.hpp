#pragma once
// Messages parsed on workers while the rest of their fetch is still arriving, and handed back in
// the order they came: the fetching thread's time is the refresh's, and a parse there would hold
// back reading the next message by as long as it takes.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "records/folder_role.hpp"
#include "records/message.hpp"

namespace mail::imap {

// One message as its FETCH response gave it, its bytes copied out of libetpan's answer.
struct FetchedMessage {
  std::optional<std::uint32_t> uid;
  bool seen = false;
  bool flagged = false;
  std::optional<std::int64_t> internal_minutes;
  std::optional<std::string> body;
};

class ParsePool {
 public:
  // `mailbox` names the messages that cannot be read; `fallback_minutes` dates a message
  // without an internal date. At most `max_workers` threads are started, only as work waits.
  ParsePool(std::string mailbox, FolderRole role, std::int64_t fallback_minutes,
            std::size_t max_workers = default_workers());
  ParsePool(const ParsePool&) = delete;
  ParsePool& operator=(const ParsePool&) = delete;
  // Drops what no worker has taken yet and waits for the workers.
  ~ParsePool();

  // Called from one thread, the one that calls finish().
  void add(FetchedMessage message);
  // The messages added so far, parsed, in the order they were added. The calling thread parses
  // alongside the workers, and alone when none could be started.
  std::vector<MailMessage> finish();

  static std::size_t default_workers();

 private:
  struct Slot {
    FetchedMessage fetched;
    std::optional<MailMessage> parsed;
  };
  // Takes the next waiting slot and parses it; false when none waits. Called with `lock` held,
  // returns with it held.
  bool parse_next(std::unique_lock<std::mutex>& lock);
  void work();

  const std::string mailbox_;
  const FolderRole role_;
  const std::int64_t fallback_minutes_;
  const std::size_t max_workers_;

  std::mutex mutex_;
  std::condition_variable work_waiting_;
  std::condition_variable all_parsed_;
  // Elements stay where they are while more are appended, so a worker parses into its slot
  // without the lock.
  std::deque<Slot> slots_;
  std::size_t next_ = 0;    // the first slot no one has taken
  std::size_t parsed_ = 0;  // slots whose parse has ended
  std::size_t idle_ = 0;    // workers waiting for a slot
  bool closing_ = false;
  // Last, so that the workers are joined before anything they use goes.
  std::vector<std::jthread> workers_;
};

}  // namespace mail::imap
