/*
 * Caches images fetched by URL and loads them in the background. `get` answers at once with the
 * cached image or null, and on a miss it queues the URL for worker threads, which are started on
 * demand up to the configured count. A worker loads the bytes through the loader, decodes them
 * outside the lock and lands the result, which bumps `revision` so painters know to ask again. One
 * mutex guards the slots, the queue and the counters; the cache is bounded in bytes by evicting
 * the earliest-landed image and in addresses by dropping failed ones.
 */
#include "ui/services/image_store.hpp"

#include <algorithm>
#include <exception>

#include "base/log.hpp"
#include "base/thread.hpp"
#include "ui/services/image_decode.hpp"

namespace zelk_ui {

namespace {

std::size_t image_bytes(const Image& image) {
  return image.pixels.size() * sizeof(std::uint32_t);
}

}  // namespace

ImageStore::ImageStore(ImageLoader loader, ImageStoreOptions options)
    : loader_(std::move(loader)), options_(options) {
  // Between 1 and 8 threads, whatever the options ask for.
  options_.loading_threads = std::clamp<std::size_t>(options_.loading_threads, 1, 8);
}

ImageStore::~ImageStore() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Queued loads are dropped; a load already running finishes before its thread sees `stopping_`
    // and returns to be joined.
    queue_.clear();
  }
  wake_.notify_all();
  threads_.clear();  // joins
}

std::shared_ptr<const Image> ImageStore::get(std::string_view url) {
  if (url.empty() || url.size() > options_.max_url_bytes || !loader_) return nullptr;
  std::string key(url);
  std::unique_lock lock(mutex_);
  // An address already known needs no room; a new one is refused when no failed address can be
  // dropped.
  if (!slots_.contains(key) && !make_room_locked()) return nullptr;
  auto [it, inserted] = slots_.try_emplace(std::move(key));
  Slot& slot = it->second;
  // A slot being loaded, or retried after a failure, answers null until its load lands.
  if (slot.image || slot.loading) return slot.image;
  if (slot.failed && std::chrono::steady_clock::now() - slot.failed_at < options_.retry_after) {
    return nullptr;
  }
  if (stopping_) return nullptr;
  slot.loading = true;
  queue_.push_back(it->first);
  ++loads_started_;
  // A thread is added only when the work queued and running outnumbers the threads: the first miss
  // starts one; a second miss while it loads starts another; a miss while a thread sits idle
  // starts none.
  if (threads_.size() < options_.loading_threads && threads_.size() < queue_.size() + running_) {
    threads_.push_back(base::spawn_joinable("image-loader", [this] { work(); }));
  }
  // Unlocked first, so the woken worker does not block at once on the mutex.
  lock.unlock();
  wake_.notify_one();
  return nullptr;
}

void ImageStore::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    // Moved out of the queue so the URL stays valid after the lock is released.
    std::string url = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    // Loading runs unlocked so `get` and the painters are not held up by a slow download or
    // decode.
    land(url, load(url));
    lock.lock();
    --running_;
    // `wait_idle` is woken only once nothing is queued or running.
    if (queue_.empty() && running_ == 0) idle_.notify_all();
  }
}

std::shared_ptr<const Image> ImageStore::load(const std::string& url) const {
  // A loader or decoder that throws must not end this thread with the load still counted as
  // running: the slot would stay loading for good and `wait_idle` would never answer.
  try {
    auto bytes = loader_(url);
    // A loader with no bytes to give yields null, which `land` records as a failure to retry
    // later.
    if (!bytes) return nullptr;
    auto decoded = images::decode_image(*bytes);
    if (!decoded) {
      base::log::info("zelk_ui", "picture refused", {{"reason", decoded.error()}});
      return nullptr;
    }
    return std::make_shared<const Image>(std::move(*decoded));
  } catch (const std::exception& e) {
    base::log::warn("zelk_ui", "picture load failed", {{"error", e.what()}});
  } catch (...) {
    base::log::warn("zelk_ui", "picture load failed", {{"error", "unknown"}});
  }
  return nullptr;
}

void ImageStore::land(const std::string& url, std::shared_ptr<const Image> image) {
  std::lock_guard lock(mutex_);
  auto it = slots_.find(url);
  if (it == slots_.end()) return;
  Slot& slot = it->second;
  slot.loading = false;
  // A picture larger than the whole cache would be dropped as it lands and asked for again on
  // the next paint; it is remembered as a failure instead.
  if (!image || image->is_empty() || image_bytes(*image) > options_.cache_bytes) {
    slot.failed = true;
    slot.failed_at = std::chrono::steady_clock::now();
    return;
  }
  slot.failed = false;
  // The order records when the image landed; `get` never updates it, so eviction drops the
  // earliest landed image, not the least used one.
  slot.order = ++order_;
  cached_bytes_ += image_bytes(*image);
  slot.image = std::move(image);
  ++revision_;
  // The new image has the highest order and fits the cache on its own, so eviction stops before
  // it.
  evict_locked();
}

bool ImageStore::make_room_locked() {
  // Only failed addresses that are not loading are dropped; if none exists, `get` returns null
  // without queuing.
  if (slots_.size() < options_.max_addresses) return true;
  // A failed address being tried again is loading: dropping it would throw away its answer.
  std::erase_if(slots_,
                [](const auto& entry) { return entry.second.failed && !entry.second.loading; });
  return slots_.size() < options_.max_addresses;
}

void ImageStore::evict_locked() {
  // Each eviction scans every slot for the lowest order, so its cost grows with the number of
  // addresses.
  while (cached_bytes_ > options_.cache_bytes) {
    auto oldest = slots_.end();
    for (auto it = slots_.begin(); it != slots_.end(); ++it) {
      if (it->second.image && (oldest == slots_.end() || it->second.order < oldest->second.order)) {
        oldest = it;
      }
    }
    if (oldest == slots_.end()) return;
    cached_bytes_ -= image_bytes(*oldest->second.image);
    // The whole slot goes, so a later `get` for that address starts a new load.
    slots_.erase(oldest);
  }
}

std::uint64_t ImageStore::revision() const {
  std::lock_guard lock(mutex_);
  return revision_;
}

std::size_t ImageStore::loads_started() const {
  std::lock_guard lock(mutex_);
  return loads_started_;
}

// True once nothing is queued or running within `limit`; false on timeout.
bool ImageStore::wait_idle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, limit, [this] { return queue_.empty() && running_ == 0; });
}

}  // namespace zelk_ui
