#pragma once
// Whole rebuilds of the search catalogue without any frame paying for the whole mailbox. The
// messages are copied into plain values as far as each frame's budget allows, a worker thread
// indexes the copies, and the frame that receives the finished catalogue installs it in one swap
// and then applies what the store changed since the copying began. What the swap leaves behind (the
// previous catalogue and its opening details) is freed on a thread of its own. Only the UI thread
// calls it; the worker sees nothing but its copies and the catalogue's const operations.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/channel.hpp"
#include "base/time_budget.hpp"
#include "search_provider/mail_search_index.hpp"

namespace mail::search_provider {

class BackgroundRebuild {
 public:
  // Messages a frame copies whatever its budget: a fraction of a millisecond, so that a rebuild
  // moves on under continuous input too.
  static constexpr std::size_t kBatch = 64;
  // A store this small is indexed whole within the frame: a bounded cost, and no frames spent
  // waiting for a worker.
  static constexpr std::size_t kInFrame = 512;

  // Told on the freeing thread, once it has freed something a rebuild left behind, how many
  // catalogue entries that held; for tests.
  using Released = std::function<void(std::size_t entries)>;

  explicit BackgroundRebuild(std::size_t batch = kBatch, std::size_t in_frame = kInFrame,
                             Released released = {});
  // Asks the worker to stop and waits for it (it looks every few hundred entries), and for the
  // freeing thread to free what it holds.
  ~BackgroundRebuild();
  BackgroundRebuild(const BackgroundRebuild&) = delete;
  BackgroundRebuild& operator=(const BackgroundRebuild&) = delete;

  // One frame's share of bringing the index up to the store: nothing when it is current, the
  // changes since the last rebuild when they are few, else the next step of a whole rebuild,
  // which copies a batch and then one message more each time `budget` is not spent yet.
  // Answers a failure text as rebuild_search_catalog does.
  std::optional<std::string> step(const MailSearchIndex& index, const MailStore& store,
                                  const base::TimeBudget& budget = base::TimeBudget::spent());
  // Brings the index up to the store now, for a search that must answer from all of it: the
  // copying is finished here and the worker's catalogue waited for, rather than built again.
  std::optional<std::string> finish(const MailSearchIndex& index, const MailStore& store);
  // Whether a whole rebuild is under way.
  bool busy() const { return gathering_.has_value() || result_.has_value(); }

 private:
  using Messages = std::unordered_map<base::Uuid, AddressedMessage>;
  // The copies a whole rebuild indexes, as of the store's revision when the copying began.
  struct Gathering {
    std::uint64_t revision = 0;
    std::vector<base::Uuid> ids;
    std::size_t next = 0;
    std::vector<zelk_ui::search::provider::SearchEntry> entries;
    Messages messages;
  };
  struct Built {
    std::uint64_t revision = 0;
    std::expected<zelk_ui::search::provider::SearchCatalog::Prepared, std::string> catalog;
    Messages messages;
  };

  void start(const MailStore& store);
  // Copies the next batch and what the budget allows after it; true once every message is
  // copied.
  bool gather(const MailStore& store, const base::TimeBudget& budget);
  void hand_to_worker(const MailSearchIndex& index);
  // Installs what the worker built, unless the index is already newer, and releases what is left.
  std::optional<std::string> install(const MailSearchIndex& index, Built built);
  // The install itself; what is left in `built` afterwards is the catalogue and details it
  // replaced, or its own unused ones.
  std::optional<std::string> swap_in(const MailSearchIndex& index, Built& built);
  // Hands something no longer needed to the freeing thread, started on first use, so that no
  // frame pays for freeing a whole mailbox's worth.
  void release(std::size_t entries, std::shared_ptr<void> held);

  std::size_t batch_;
  std::size_t in_frame_;
  std::optional<Gathering> gathering_;
  std::optional<base::Receiver<Built>> result_;
  std::stop_source stop_;
  std::jthread worker_;
  struct Leftover {
    std::size_t entries = 0;
    std::shared_ptr<void> held;
  };
  Released released_;
  std::optional<base::Sender<Leftover>> leftovers_;
  std::jthread releaser_;
};

}  // namespace mail::search_provider
