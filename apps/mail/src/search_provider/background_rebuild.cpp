/*
 * Runs a whole rebuild of the search catalogue across frames. start snapshots the store's order
 * and revision, gather copies messages into plain entries under each frame's budget, and
 * hand_to_worker moves the copies to a thread that prepares the catalogue. A later step receives
 * it, swaps it in under the status lock and, in the same call, plans again so that edits made
 * since the snapshot are applied. Small stores and incremental plans skip this and run carry_out
 * in the frame. Replaced catalogues and abandoned copies go over a channel to a freeing thread
 * started on first use.
 */
#include "search_provider/background_rebuild.hpp"

#include <exception>
#include <utility>

#include <fmt/core.h>

#include "base/thread.hpp"

namespace mail::search_provider {
namespace {

namespace sp = zelk_ui::search::provider;

constexpr std::string_view kWorkerName = "mail-search";
constexpr std::string_view kReleaserName = "mail-search-free";

}  // namespace

// A batch of zero is raised to one so gather always makes progress, even with a spent budget.
BackgroundRebuild::BackgroundRebuild(std::size_t batch, std::size_t in_frame, Released released)
    : batch_(batch == 0 ? 1 : batch), in_frame_(in_frame), released_(std::move(released)) {}

BackgroundRebuild::~BackgroundRebuild() {
  // Stop is requested before joining so a long prepare can end early instead of holding up the
  // destructor.
  stop_.request_stop();
  if (worker_.joinable()) worker_.join();
  // The freeing thread ends once it has freed what it was given.
  leftovers_.reset();
  if (releaser_.joinable()) releaser_.join();
}

void BackgroundRebuild::release(std::size_t entries, std::shared_ptr<void> held) {
  if (!leftovers_) {
    auto [sender, receiver] = base::Channel<Leftover>::make();
    leftovers_.emplace(std::move(sender));
    auto from = std::make_shared<base::Receiver<Leftover>>(std::move(receiver));
    // The receiver is shared so the lambda can own it; released_ is copied so the thread never
    // reads the member.
    releaser_ = base::spawn_joinable(std::string(kReleaserName), [from, released = released_] {
      while (std::optional<Leftover> leftover = from->recv()) {
        const std::size_t count = leftover->entries;
        // The held value is destroyed on this thread before the count is reported, so a listener
        // that hears the count knows that memory is gone.
        leftover.reset();
        if (released) released(count);
      }
    });
  }
  (void)leftovers_->send(Leftover{entries, std::move(held)});
}

void BackgroundRebuild::start(const MailStore& store) {
  Gathering next;
  next.revision = store.revision();
  // The ids alone are copied at once, so that changes to the order while the copying goes on
  // neither skip nor repeat a message.
  next.ids = store.order();
  // Room for the folder entries and one entry per message: an upper bound, since gather skips
  // trashed and missing messages.
  next.entries.reserve(store.size() + kAllFolderRoles.size());
  for (auto& folder : folder_search_entries()) next.entries.push_back(std::move(folder));
  next.messages.reserve(store.size());
  gathering_ = std::move(next);
}

bool BackgroundRebuild::gather(const MailStore& store, const base::TimeBudget& budget) {
  Gathering& g = *gathering_;
  // At least batch_ ids are visited per call whatever the budget, then one more per pass while the
  // budget lasts. E.g. batch 64 with next at 100 of 130 ids: least is min(130, 164) = 130, so all
  // 30 remaining ids are visited.
  const std::size_t least = std::min(g.ids.size(), g.next + batch_);
  for (; g.next < g.ids.size() && (g.next < least || !budget.is_spent()); ++g.next) {
    const base::Uuid& id = g.ids[g.next];
    // A message removed or moved meanwhile is among the changes applied after the install.
    const MailMessage* message = store.get(id);
    if (!message || message->folder == FolderRole::Trash) continue;
    g.entries.push_back(message_search_entry(*message, id));
    g.messages.insert_or_assign(id, AddressedMessage::from_message(*message));
  }
  // True once every id has been visited, whether or not each one was copied.
  return g.next == g.ids.size();
}

void BackgroundRebuild::hand_to_worker(const MailSearchIndex& index) {
  auto [sender, receiver] = base::oneshot<Built>();
  result_.emplace(std::move(receiver));
  stop_ = std::stop_source();
  // Moved into a shared_ptr so the copying capture of the lambda shares the copies rather than
  // duplicating them.
  auto work = std::make_shared<Gathering>(std::move(*gathering_));
  gathering_.reset();
  worker_ = base::spawn_joinable(std::string(kWorkerName), [catalog = index.catalog, work,
                                                            sender = std::move(sender),
                                                            stop = stop_.get_token()] {
    // Starts as a failure with empty text that one of the branches below overwrites; the summaries
    // travel with it so install can swap them in.
    Built built{work->revision, std::unexpected(std::string()), std::move(work->messages)};
    try {
      auto prepared = catalog->prepare(std::move(work->entries), stop);
      if (prepared) {
        built.catalog = std::move(*prepared);
      } else {
        built.catalog = std::unexpected(replacement_failure(prepared.error()));
      }
    } catch (const std::exception& e) {
      built.catalog =
          std::unexpected(fmt::format("Mail search could not build its catalogue: {}", e.what()));
    }
    (void)sender.send(std::move(built));
  });
}

std::optional<std::string> BackgroundRebuild::install(const MailSearchIndex& index, Built built) {
  auto failure = swap_in(index, built);
  // The entry count of whatever the swap left in built, which is the replaced catalogue or the
  // unused one, and zero when the build failed.
  const std::size_t entries = built.catalog ? built.catalog->entry_count() : 0;
  release(entries, std::make_shared<Built>(std::move(built)));
  return failure;
}

std::optional<std::string> BackgroundRebuild::swap_in(const MailSearchIndex& index, Built& built) {
  const std::lock_guard guard(index.status->lock);
  // An index already as new as this one, or newer, stays.
  if (index.status->revision && *index.status->revision >= built.revision) return std::nullopt;
  // A failed build is recorded under the lock for status_error, and the previous catalogue stays
  // in place.
  if (!built.catalog) {
    index.status->error = built.catalog.error();
    return built.catalog.error();
  }
  index.catalog->install(*built.catalog);
  {
    const std::unique_lock write(index.addresses->lock);
    // Swapped rather than moved, so the previous summaries end up in built and are freed on the
    // freeing thread.
    index.addresses->messages.swap(built.messages);
  }
  index.status->revision = built.revision;
  index.status->error.reset();
  return std::nullopt;
}

std::optional<std::string> BackgroundRebuild::step(const MailSearchIndex& index,
                                                   const MailStore& store,
                                                   const base::TimeBudget& budget) {
  if (result_) {
    std::optional<Built> built;
    const base::TryRecv got = result_->try_recv(built);
    // The worker is still busy, so this frame does nothing more, not even gather.
    if (got == base::TryRecv::empty) return std::nullopt;
    worker_.join();
    result_.reset();
    if (!built) {
      // The worker ended without an answer; the next step builds everything again.
      std::string text = "Mail search could not build its catalogue: its worker stopped";
      const std::lock_guard guard(index.status->lock);
      index.status->error = text;
      return text;
    }
    // On success this falls through to plan again, so edits made during the build are applied in
    // this same step.
    if (auto failure = install(index, std::move(*built))) return failure;
  }
  if (gathering_) {
    if (gather(store, budget)) hand_to_worker(index);
    return std::nullopt;
  }
  const RebuildPlan plan = plan_rebuild(index, store);
  // Current and Changes plans, and whole rebuilds of small stores, run in the frame; e.g. a
  // 400-message store with in_frame_ 512 is rebuilt whole here.
  if (plan.kind != RebuildPlan::Kind::Whole || store.size() <= in_frame_)
    return carry_out(index, store, plan);
  start(store);
  if (gather(store, budget)) hand_to_worker(index);
  return std::nullopt;
}

std::optional<std::string> BackgroundRebuild::finish(const MailSearchIndex& index,
                                                     const MailStore& store) {
  // Copies not yet indexed are worth nothing over indexing the store here; a catalogue the worker
  // is building is worth waiting for, since what it has left is less than a whole rebuild.
  if (gathering_) {
    // Abandoned copies go to the freeing thread instead of being destroyed inside this call.
    const std::size_t entries = gathering_->entries.size();
    release(entries, std::make_shared<Gathering>(std::move(*gathering_)));
    gathering_.reset();
  }
  if (result_) {
    // Blocks until the worker sends its result or drops its sender.
    std::optional<Built> built = result_->recv();
    worker_.join();
    result_.reset();
    if (built) {
      if (auto failure = install(index, std::move(*built))) return failure;
    }
  }
  // Runs even after an install, bringing the index from the build's snapshot to the store's
  // current revision.
  return rebuild_search_catalog(index, store);
}

}  // namespace mail::search_provider
