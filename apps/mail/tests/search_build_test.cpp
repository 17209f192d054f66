/*
 * Tests BackgroundRebuild, which brings a MailSearchIndex up to a MailStore's revision over
 * repeated per-frame step calls, or one finish call, and then swaps the result in. Most tests
 * drive step until busy() is false and indexed_revision() equals store.revision(). They then
 * compare what the index answers, gathered by seen, with a MailSearchIndex built from the same
 * store in one go. The cases cover changes made mid-rebuild, time budgets, an in-frame size limit,
 * a refused catalogue replacement, large change sets, freeing the old catalogue off the calling
 * thread, and a rebuild destroyed while running.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "search_provider/background_rebuild.hpp"
#include "search_provider/mail_search_index.hpp"
#include "search_provider/mail_search_provider.hpp"

namespace {

using mail::FolderRole;
using mail::MailMessage;
using mail::MailStore;
using mail::search_provider::BackgroundRebuild;
using mail::search_provider::MailSearchIndex;
using mail::search_provider::MailSearchProvider;
namespace sp = zelk_ui::search::provider;

// 40 messages in batches of 8 give kGatherFrames = 5.
constexpr std::size_t kMessages = 40;
constexpr std::size_t kBatch = 8;
// Frames until every message is copied and the worker has them.
constexpr std::size_t kGatherFrames = kMessages / kBatch;

// Every call gets a fresh random id, so equal subjects still make distinct entries. The sender is
// always the same, so "ana" matches every message.
MailMessage message(std::string subject, std::string body = "body",
                    FolderRole folder = FolderRole::Inbox) {
  MailMessage m;
  m.id = base::Uuid::new_v4();
  m.from = mail::Contact::make("Ana Ruiz", "ana@example.com");
  m.subject = std::move(subject);
  m.text_body = std::move(body);
  m.folder = folder;
  return m;
}

// Subjects cycle through four stems with the index appended. For i = 9 that is "Budget review 9",
// with body "minutes" (9 % 3 == 0), placed in Trash (9 % 10 == 9). Messages 9, 19, 29 and 39 are
// in Trash.
MailStore mailbox() {
  MailStore store(mail::StoredConfig{});
  const char* subjects[] = {"Lunch plan", "Budget review", "Travel", "Weekly notes"};
  for (std::size_t i = 0; i < kMessages; ++i) {
    store.upsert(message(fmt::format("{} {}", subjects[i % 4], i), i % 3 ? "agenda" : "minutes",
                         i % 10 == 9 ? FolderRole::Trash : FolderRole::Inbox));
  }
  return store;
}

// Frames until the index is current and nothing is under way; the worker is given its time.
void run_to_current(BackgroundRebuild& rebuild, const MailSearchIndex& index,
                    const MailStore& store) {
  // The deadline stops a worker that never finishes from hanging the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The loop stops only once both hold: nothing is under way and the index has reached the store's
  // revision.
  while (rebuild.busy() || index.indexed_revision() != store.revision()) {
    // A failed ASSERT returns from this helper only, so the caller's later checks still run.
    ASSERT_EQ(rebuild.step(index, store), std::nullopt);
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the rebuild never finished";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// What the search shows: the results of a few queries, and what opening every message known to
// either side gives.
struct Seen {
  std::vector<std::vector<sp::SearchResult>> results;
  // nullopt where the index holds no summary for an id. An id the store no longer has must
  // therefore be absent from both indexes for the two sides to compare equal.
  std::vector<std::optional<mail::action_catalog::MessageSummary>> opened;
  std::size_t entries = 0;
  bool operator==(const Seen&) const = default;
};

Seen seen(const MailSearchIndex& index, const std::vector<base::Uuid>& ids) {
  const MailSearchProvider provider(index);
  Seen out;
  for (const char* query :
       {"lunch", "plan", "ana", "budget", "minutes", "agenda", "moved", "inbox"}) {
    out.results.push_back(provider.search(query));
  }
  for (const base::Uuid& id : ids) {
    // The shared lock guards the address table, which the rebuild's swap replaces.
    const std::shared_lock read(index.addresses->lock);
    out.opened.push_back(index.addresses->summary(id.to_string()));
  }
  out.entries = provider.stats().second;
  return out;
}

// Ids from both stores are concatenated, including ones later removed, so a summary left behind
// for a removed message shows up as a difference. Duplicates are harmless because both sides read
// the same list.
std::vector<base::Uuid> all_ids(const MailStore& a, const MailStore& b) {
  std::vector<base::Uuid> ids = a.order();
  ids.insert(ids.end(), b.order().begin(), b.order().end());
  return ids;
}

TEST(BackgroundRebuild, AfterTheSwapAnswersAsAFullBuildWithTheChangesMadeMeanwhile) {
  struct Case {
    const char* name;
    std::function<void(MailStore&)> change;
  };
  // Each change is made after the rebuild has started and copied part or all of the store. The
  // final index must still reflect it.
  const Case cases[] = {
      {"nothing", [](MailStore&) {}},
      {"a copied message's flags",
       [](MailStore& s) {
         s.set_read(s.order().front(), true);
         s.toggle_starred(s.order().front());
       }},
      {"a copied message's subject and labels",
       [](MailStore& s) {
         MailMessage m = *s.get(s.order().front());
         m.subject = "Moved lunch";
         m.labels = {"budget"};
         s.upsert(std::move(m));
       }},
      {"a message added", [](MailStore& s) { s.upsert(message("Moved plan", "minutes")); }},
      {"the first and the last message removed",
       [](MailStore& s) {
         const base::Uuid first = s.order().front();
         const base::Uuid last = s.order().back();
         s.remove(first);
         s.remove(last);
       }},
      {"moved to and out of Trash",
       [](MailStore& s) {
         s.set_folder(s.order()[1], FolderRole::Trash);
         s.set_folder(s.order()[9], FolderRole::Archive);
       }},
      {"most messages changed",
       [](MailStore& s) {
         // The loop walks a copy of the order, so it does not iterate order() while upsert changes
         // the store.
         for (const base::Uuid& id : std::vector<base::Uuid>(s.order())) {
           MailMessage m = *s.get(id);
           m.subject += " moved";
           s.upsert(std::move(m));
         }
       }},
      {"another account's store",
       [](MailStore& s) {
         // Assigning a new store replaces every message, as switching accounts would.
         s = MailStore(mail::StoredConfig{});
         s.upsert(message("Moved budget"));
       }},
  };
  // While the messages are being copied, and while the worker indexes the copies.
  for (const std::size_t frames : {std::size_t{1}, kGatherFrames}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(fmt::format("{} after {} frames", c.name, frames));
      MailStore store = mailbox();
      const MailStore before = store;
      const MailSearchIndex index;
      // An in-frame limit of 0 keeps even this 40-message store off the frame. The in-frame test
      // passes kMessages instead.
      BackgroundRebuild rebuild(kBatch, 0);
      for (std::size_t i = 0; i < frames; ++i) ASSERT_EQ(rebuild.step(index, store), std::nullopt);
      ASSERT_TRUE(rebuild.busy());
      // A default-built index has no revision until a rebuild's swap succeeds.
      EXPECT_EQ(index.indexed_revision(), std::nullopt) << "nothing is shown half built";
      c.change(store);
      run_to_current(rebuild, index, store);
      const auto ids = all_ids(before, store);
      // The reference side is a MailSearchIndex built from the changed store synchronously.
      EXPECT_EQ(seen(index, ids), seen(MailSearchIndex(store), ids));
    }
  }
}

// Each frame copies its batch and then one message more each time its budget is not spent; it
// stops when it is, and the next frame goes on where it stopped, so the swap answers as a full
// build whatever the budgets were.
TEST(BackgroundRebuild, EachStepCopiesWhatItsBudgetAllowsAndTheNextGoesOn) {
  using Clock = base::TimeBudget::Clock;
  struct Case {
    const char* name;
    // The clock returns 1, 2, 3 and so on, so with 5 the budget is spent at the fifth read.
    std::optional<std::int64_t> asks;  // the reading of the clock that finds it spent
    bool unlimited = false;
  };
  const Case cases[] = {
      {"spent from the start", 0},
      {"spent at the fifth look", 5},
      {"never spent", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The counter is shared because the clock lambda is copied into each TimeBudget, and the reset
    // in `budget` must reach it.
    auto reads = std::make_shared<std::int64_t>(0);
    // A clock that moves one tick each time it is read, from zero again each frame.
    const auto budget = [&] {
      if (c.unlimited) return base::TimeBudget::unlimited();
      *reads = 0;
      return base::TimeBudget([reads] { return Clock::time_point(Clock::duration(++*reads)); },
                              Clock::time_point(Clock::duration(*c.asks)));
    };
    MailStore store = mailbox();
    const MailStore before = store;
    const MailSearchIndex index;
    BackgroundRebuild rebuild(kBatch, 0);
    ASSERT_EQ(rebuild.step(index, store, budget()), std::nullopt);
    ASSERT_TRUE(rebuild.busy());
    if (c.asks) {
      // With asks 0 the first read is already past the deadline, so max(0, 1) = 1 read; with 5 it
      // stops at the fifth.
      EXPECT_EQ(*reads, std::max<std::int64_t>(*c.asks, 1)) << "it stops when spent";
    }
    // The changes come after the first step, so the rest of the build must pick them up.
    store.upsert(message("Moved lunch"));
    store.remove(store.order().front());
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (rebuild.busy() || index.indexed_revision() != store.revision()) {
      ASSERT_EQ(rebuild.step(index, store, budget()), std::nullopt);
      // No later step reads the clock more often than the first did. An unlimited budget never
      // reads it, and 0 <= 1.
      ASSERT_LE(*reads, std::max<std::int64_t>(c.asks.value_or(0), 1));
      ASSERT_LT(Clock::now(), deadline) << "the rebuild never finished";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto ids = all_ids(before, store);
    EXPECT_EQ(seen(index, ids), seen(MailSearchIndex(store), ids));
  }
}

TEST(BackgroundRebuild, AStoreNoLargerThanTheInFrameLimitIsIndexedWithinTheFrame) {
  const MailStore store = mailbox();
  const MailSearchIndex index;
  // An in-frame limit of 40 equals the store's size, so the first step builds and swaps the whole
  // index.
  BackgroundRebuild rebuild(kBatch, kMessages);
  ASSERT_EQ(rebuild.step(index, store), std::nullopt);
  EXPECT_FALSE(rebuild.busy());
  EXPECT_EQ(index.indexed_revision(), store.revision());
}

TEST(BackgroundRebuild, FinishingMidwayAnswersAsAFullBuild) {
  // Finishing is tried mid-copy (1), with all batches copied (5), and one frame later (6).
  for (const std::size_t frames : {std::size_t{1}, kGatherFrames, kGatherFrames + 1}) {
    SCOPED_TRACE(frames);
    MailStore store = mailbox();
    const MailSearchIndex index;
    BackgroundRebuild rebuild(kBatch, 0);
    for (std::size_t i = 0; i < frames; ++i) ASSERT_EQ(rebuild.step(index, store), std::nullopt);
    store.upsert(message("Moved lunch"));
    // finish completes the rebuild before returning, including the message added after the last
    // step.
    ASSERT_EQ(rebuild.finish(index, store), std::nullopt);
    EXPECT_FALSE(rebuild.busy());
    EXPECT_EQ(index.indexed_revision(), store.revision());
    EXPECT_EQ(seen(index, store.order()), seen(MailSearchIndex(store), store.order()));
  }
}

TEST(BackgroundRebuild, AFailedBuildIsReportedKeepsThePreviousCatalogueAndIsRetried) {
  MailStore store = mailbox();
  // Built from the store directly, so the catalogue already holds entries that a failed
  // replacement must keep.
  const MailSearchIndex index(store);
  // Atomic because the replace check reads it and may run off this thread.
  std::atomic<bool> refuse = true;
  index.catalog->set_replace_check(
      [&](std::span<const sp::SearchEntry>) -> std::expected<void, sp::SearchCatalogError> {
        if (refuse) {
          return std::unexpected(
              sp::SearchCatalogError{sp::SearchCatalogError::Kind::Refused, "disk full"});
        }
        return {};
      });
  // Recorded before the failure, to show the refused replacement leaves the count unchanged.
  const std::size_t entries = index.catalog->stats().entry_count;
  // Another account's store is indexed whole, off the frame.
  store = mailbox();
  BackgroundRebuild rebuild(kBatch, 0);
  std::optional<std::string> failure;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Steps until one reports the failure, bounded by the deadline.
  while (!failure && std::chrono::steady_clock::now() < deadline) {
    failure = rebuild.step(index, store);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(failure);
  EXPECT_EQ(*failure,
            "Mail search could not replace its catalogue: replacement refused: disk full");
  EXPECT_EQ(index.status_error(), failure);
  EXPECT_EQ(index.catalog->stats().entry_count, entries);
  // The address table still belongs to the previous build.
  EXPECT_FALSE(index.addresses->summary(store.order().front().to_string()));

  // Once refusals stop, run_to_current must retry the build and succeed.
  refuse = false;
  run_to_current(rebuild, index, store);
  EXPECT_EQ(index.status_error(), std::nullopt);
  EXPECT_EQ(seen(index, store.order()), seen(MailSearchIndex(store), store.order()));
}

TEST(BackgroundRebuild, ChangesTooManyToKeepBesideTheWordIndexAreIndexedOffTheFrame) {
  // Enough messages that a change set can pass what the catalogue keeps beside its word index
  // while staying under a quarter of the store.
  constexpr std::size_t kLarge = 3'000;
  struct Case {
    std::size_t changed;
    bool in_frame;
  };
  for (const Case c : {Case{10, true}, Case{700, false}}) {
    SCOPED_TRACE(c.changed);
    MailStore store(mail::StoredConfig{});
    for (std::size_t i = 0; i < kLarge; ++i) {
      store.upsert(message(fmt::format("Lunch plan {}", i), i % 2 ? "agenda" : "minutes"));
    }
    const MailSearchIndex index(store);
    const std::vector<base::Uuid> ids = store.order();
    for (std::size_t i = 0; i < c.changed; ++i) {
      MailMessage m = *store.get(ids[i * 3]);
      m.subject = fmt::format("Moved budget {}", i);
      store.upsert(std::move(m));
    }
    // The index was built from the store on construction, so it has a revision to keep.
    const std::uint64_t before = *index.indexed_revision();
    // A batch of 800.
    BackgroundRebuild rebuild(kBatch * 100, 0);
    ASSERT_EQ(rebuild.step(index, store), std::nullopt);
    if (c.in_frame) {
      EXPECT_FALSE(rebuild.busy());
      EXPECT_EQ(index.indexed_revision(), store.revision());
      // Each change leaves its old entry and keeps a new one beside the word index: 10 changes
      // give 20.
      EXPECT_EQ(index.catalog->stats().unindexed, 2 * c.changed) << "left and kept beside";
    } else {
      EXPECT_TRUE(rebuild.busy());
      EXPECT_EQ(index.indexed_revision(), before) << "the whole previous catalogue answers";
      run_to_current(rebuild, index, store);
      EXPECT_EQ(index.catalog->stats().unindexed, 0u);
    }
    EXPECT_EQ(seen(index, ids), seen(MailSearchIndex(store), ids));
  }
}

TEST(BackgroundRebuild, WhatTheSwapLeavesBehindIsFreedOffTheCallingThread) {
  std::mutex lock;
  std::vector<std::pair<std::thread::id, std::size_t>> freed;
  MailStore store = mailbox();
  const MailSearchIndex index;
  std::size_t first_entries = 0;
  {
    // The callback receives the entry count of each catalogue the rebuild frees, together with the
    // thread it ran on.
    BackgroundRebuild rebuild(kBatch, 0, [&](std::size_t entries) {
      const std::lock_guard guard(lock);
      freed.emplace_back(std::this_thread::get_id(), entries);
    });
    run_to_current(rebuild, index, store);
    first_entries = index.catalog->stats().entry_count;
    // Another account's store is indexed whole, and replaces the first catalogue.
    store = MailStore(mail::StoredConfig{});
    store.upsert(message("Moved budget"));
    run_to_current(rebuild, index, store);
    EXPECT_EQ(seen(index, store.order()), seen(MailSearchIndex(store), store.order()));
  }
  // The owner's end waits for the freeing thread.
  const std::lock_guard guard(lock);
  ASSERT_EQ(freed.size(), 2u);
  // The second free is the first mailbox's catalogue, replaced when the second store was swapped
  // in.
  EXPECT_EQ(freed[1].second, first_entries);
  for (const auto& [thread, entries] : freed) EXPECT_NE(thread, std::this_thread::get_id());
}

TEST(BackgroundRebuild, ALargeBuildLeftRunningEndsWithItsOwner) {
  MailStore store(mail::StoredConfig{});
  for (int i = 0; i < 20'000; ++i) store.upsert(message(fmt::format("Subject {}", i)));
  const MailSearchIndex index;
  {
    // A batch as large as the store lets one step copy everything and leave the worker indexing
    // 20,000 messages.
    BackgroundRebuild rebuild(store.size(), 0);
    ASSERT_EQ(rebuild.step(index, store), std::nullopt);
    ASSERT_TRUE(rebuild.busy());
  }
  // The rebuild was destroyed before it swapped, so the index was never given a revision.
  EXPECT_EQ(index.indexed_revision(), std::nullopt);
}

}  // namespace
