#include "imap/parse_pool.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "base/thread.hpp"
#include "ingest/parse_message.hpp"

namespace mail::imap {
namespace {

std::optional<MailMessage> parse_one(const FetchedMessage& fetched, std::string_view mailbox,
                                     FolderRole role, std::int64_t fallback_minutes) {
  std::optional<MailMessage> parsed;
  if (fetched.body) {
    parsed = ingest::parse_fetched_message(*fetched.body, role, fetched.seen, fetched.flagged,
                                           fetched.internal_minutes, fallback_minutes);
  }
  if (!parsed && fetched.uid) {
    // Its UID tells it from other such messages: they all have the same (no) bytes.
    parsed = ingest::unreadable_message(fmt::format("{}/{}", mailbox, *fetched.uid), role,
                                        fetched.seen, fetched.flagged,
                                        fetched.internal_minutes.value_or(fallback_minutes));
  }
  return parsed;
}

}  // namespace

std::size_t ParsePool::default_workers() {
  // The fetching thread keeps a core. The newest 50 messages of an ordinary inbox parse in about
  // 2 ms on one core, so two workers keep up with a server on the same machine; each one more
  // costs the fetching thread a thread start and wake-ups, and made a refresh slower, not faster.
  // Asking for the cores reads a file, so it is done once.
  static const std::size_t workers = [] {
    const std::size_t cores = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cores > 1 ? cores - 1 : 1, 1, 2);
  }();
  return workers;
}

ParsePool::ParsePool(std::string mailbox, FolderRole role, std::int64_t fallback_minutes,
                     std::size_t max_workers)
    : mailbox_(std::move(mailbox)),
      role_(role),
      fallback_minutes_(fallback_minutes),
      max_workers_(max_workers) {}

ParsePool::~ParsePool() {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
  }
  work_waiting_.notify_all();
}

void ParsePool::add(FetchedMessage message) {
  bool more_workers = false;
  {
    const std::lock_guard lock(mutex_);
    slots_.push_back(Slot{std::move(message), std::nullopt});
    more_workers = slots_.size() - next_ > idle_ && workers_.size() < max_workers_;
  }
  work_waiting_.notify_one();
  if (!more_workers) return;
  try {
    // A worker inherits this thread's blocked SIGPIPE.
    workers_.push_back(base::spawn_joinable("mail-parse", [this] { work(); }));
  } catch (const std::system_error&) {
    // finish() parses what the running workers leave.
  }
}

bool ParsePool::parse_next(std::unique_lock<std::mutex>& lock) {
  if (closing_ || next_ == slots_.size()) return false;
  Slot& slot = slots_[next_++];
  lock.unlock();
  slot.parsed = parse_one(slot.fetched, mailbox_, role_, fallback_minutes_);
  slot.fetched.body.reset();
  lock.lock();
  if (++parsed_ == slots_.size()) all_parsed_.notify_all();
  return true;
}

void ParsePool::work() {
  std::unique_lock lock(mutex_);
  while (!closing_) {
    if (parse_next(lock)) continue;
    ++idle_;
    work_waiting_.wait(lock, [&] { return closing_ || next_ < slots_.size(); });
    --idle_;
  }
}

std::vector<MailMessage> ParsePool::finish() {
  std::unique_lock lock(mutex_);
  while (parse_next(lock)) {
  }
  all_parsed_.wait(lock, [&] { return parsed_ == slots_.size(); });
  std::vector<MailMessage> messages;
  messages.reserve(slots_.size());
  for (Slot& slot : slots_) {
    if (slot.parsed) messages.push_back(std::move(*slot.parsed));
  }
  return messages;
}

}  // namespace mail::imap
