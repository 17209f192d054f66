#pragma once
// The toolkit's picture cache. `get` answers at once from the cache; for an address it has not
// seen it queues one background load and answers none until the decoded picture lands. A failed
// load (no bytes, bytes that are not a PNG or JPEG within the size limits, or a picture larger
// than the whole cache) is remembered and tried again only after a pause, so painting every frame
// never turns into a request storm.
// Thread-safe; `get` never blocks on a load.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ui/image.hpp"

namespace zelk_ui {

// Fetches the bytes behind an address, or none. Runs on the store's loading threads and may
// block them.
using ImageLoader = std::function<std::optional<std::string>(std::string_view url)>;

struct ImageStoreOptions {
  std::size_t loading_threads = 2;
  // Decoded pixels kept at most; the oldest pictures go first.
  std::size_t cache_bytes = 64 * 1024 * 1024;
  std::chrono::steady_clock::duration retry_after = std::chrono::minutes(10);
  // Addresses longer than this are refused without a load.
  std::size_t max_url_bytes = 8192;
  // Addresses remembered at most (pictures, loads and failures); failures are forgotten first.
  std::size_t max_addresses = 4096;
};

class ImageStore {
 public:
  explicit ImageStore(ImageLoader loader, ImageStoreOptions options = {});
  // Waits for the loads in progress (each bounded by its loader) and drops the queued ones.
  ~ImageStore();
  ImageStore(const ImageStore&) = delete;
  ImageStore& operator=(const ImageStore&) = delete;

  std::shared_ptr<const Image> get(std::string_view url);

  // Counts every picture that landed; a painter that saw none can compare it to know when to
  // paint again.
  std::uint64_t revision() const;
  std::size_t loads_started() const;
  // Blocks until no load is queued or running, or the time is up; for tests and shutdown.
  bool wait_idle(std::chrono::milliseconds limit);

 private:
  struct Slot {
    std::shared_ptr<const Image> image;
    bool loading = false;
    std::chrono::steady_clock::time_point failed_at{};
    bool failed = false;
    std::uint64_t order = 0;
  };
  void work();
  std::shared_ptr<const Image> load(const std::string& url) const;
  void land(const std::string& url, std::shared_ptr<const Image> image);
  void evict_locked();
  bool make_room_locked();

  ImageLoader loader_;
  ImageStoreOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::unordered_map<std::string, Slot> slots_;
  std::deque<std::string> queue_;
  std::size_t running_ = 0;
  std::size_t cached_bytes_ = 0;
  std::uint64_t revision_ = 0;
  std::uint64_t order_ = 0;
  std::size_t loads_started_ = 0;
  bool stopping_ = false;
  std::vector<std::jthread> threads_;
};

}  // namespace zelk_ui
