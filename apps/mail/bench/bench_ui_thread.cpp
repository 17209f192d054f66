// What the UI thread pays for one interaction or one frame over generated mailboxes of 1,000,
// 10,000 and 100,000 messages: seeding the document from the whole mailbox against one frame's
// batch of it, the document overlay with nothing changed and after one flag
// change, the search catalogue after one flag change, a two-word search, a selection step, the
// reader's conversation and a folder's unread count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "doc/local_store.hpp"
#include "doc/seed_backlog.hpp"
#include "generated_mailbox.hpp"
#include "search_provider/mail_search_index.hpp"
#include "search_provider/mail_search_provider.hpp"
#include "state/mail_state.hpp"

namespace {

using mail::FolderRole;

const mail::MailStore& mailbox(std::int64_t count) {
  static std::map<std::int64_t, std::unique_ptr<mail::MailStore>> cache;
  auto& slot = cache[count];
  if (!slot) {
    slot = std::make_unique<mail::MailStore>(
        mail::bench::MailboxGenerator(static_cast<std::uint64_t>(count))
            .mailbox(static_cast<std::size_t>(count)));
  }
  return *slot;
}

// A document seeded from the mailbox as the first frame seeds it, and laid over once.
struct SeededMailbox {
  mail::MailStore store;
  zelk_document::Document document;

  explicit SeededMailbox(std::int64_t count) : store(mailbox(count)) {
    for (const base::Uuid& id : store.order()) {
      mail::doc::seed_message_flags(document, *store.get(id));
    }
    document.commit();
    mail::doc::apply_local_flags(document, store);
  }

  // A message in the middle of the Inbox.
  base::Uuid inbox_message() const {
    const auto inbox = store.messages_in_folder(FolderRole::Inbox);
    return inbox[inbox.size() / 2]->id;
  }
};

void BM_OverlayNothingChanged(benchmark::State& state) {
  SeededMailbox seeded(state.range(0));
  for (auto _ : state) mail::doc::apply_local_flags(seeded.document, seeded.store);
}

// One read flag written into the document (as an action does), committed as the toolkit does
// after the call, then the next frame's overlay.
void BM_OverlayAfterOneFlagChange(benchmark::State& state) {
  SeededMailbox seeded(state.range(0));
  const std::string id = seeded.inbox_message().to_string();
  bool read = false;
  for (auto _ : state) {
    mail::doc::set_message_read(seeded.document, id, read = !read);
    seeded.document.commit();
    mail::doc::apply_local_flags(seeded.document, seeded.store);
  }
}

// Seeding a fresh document from every loaded message at once, as one first frame did.
void BM_SeedWholeMailbox(benchmark::State& state) {
  const mail::MailStore& store = mailbox(state.range(0));
  for (auto _ : state) {
    zelk_document::Document document;
    for (const base::Uuid& id : store.order())
      mail::doc::seed_message_flags(document, *store.get(id));
    document.commit();
    state.PauseTiming();
    document = zelk_document::Document();
    state.ResumeTiming();
  }
}

// What the first frame pays for seeding a fresh document now: its batch of the backlog, then the
// overlay of what that batch wrote.
void BM_SeedOneFrame(benchmark::State& state) {
  mail::MailStore store = mailbox(state.range(0));
  zelk_document::Document document;
  mail::doc::apply_local_flags(document, store);
  mail::doc::SeedBacklog backlog;
  backlog.start(document, store);
  for (auto _ : state) {
    if (!backlog.waiting()) {
      state.PauseTiming();
      document = zelk_document::Document();
      mail::doc::apply_local_flags(document, store);
      backlog.start(document, store);
      state.ResumeTiming();
    }
    backlog.step(document, store, base::TimeBudget::spent(), mail::doc::SeedBacklog::kFirstFrame);
    document.commit();
    mail::doc::apply_local_flags(document, store);
  }
}

void BM_SearchCatalogAfterOneFlagChange(benchmark::State& state) {
  mail::MailStore store = mailbox(state.range(0));
  const mail::search_provider::MailSearchIndex index(store);
  const base::Uuid id = store.messages_in_folder(FolderRole::Inbox).front()->id;
  bool read = false;
  for (auto _ : state) {
    store.set_read(id, read = !read);
    benchmark::DoNotOptimize(rebuild_search_catalog(index, store));
  }
}

// A change the catalogue shows: the message leaves it for Trash, and comes back.
void BM_SearchCatalogAfterAMoveToTrash(benchmark::State& state) {
  mail::MailStore store = mailbox(state.range(0));
  const mail::search_provider::MailSearchIndex index(store);
  const base::Uuid id = store.messages_in_folder(FolderRole::Inbox).front()->id;
  bool in_trash = false;
  for (auto _ : state) {
    in_trash = !in_trash;
    store.set_folder(id, in_trash ? FolderRole::Trash : FolderRole::Inbox);
    benchmark::DoNotOptimize(rebuild_search_catalog(index, store));
  }
}

void BM_SearchQueryTwoWords(benchmark::State& state) {
  const mail::search_provider::MailSearchIndex index(mailbox(state.range(0)));
  const mail::search_provider::MailSearchProvider provider(index);
  for (auto _ : state) benchmark::DoNotOptimize(provider.search("budget revi"));
}

mail::MailState state_over(std::int64_t count) {
  mail::MailState state(mail::AccountList{}, mailbox(count), nullptr);
  state.select_first_thread();
  return state;
}

// ArrowDown then ArrowUp, alternately.
void BM_MoveSelection(benchmark::State& bench) {
  mail::MailState state = state_over(bench.range(0));
  std::int32_t step = 1;
  for (auto _ : bench) {
    state.move_selection(step);
    step = -step;
    benchmark::DoNotOptimize(state.selected);
  }
}

// ArrowDown right after the store changed (a message marked read), which renews the kept view.
void BM_MoveSelectionAfterAFlagChange(benchmark::State& bench) {
  mail::MailState state = state_over(bench.range(0));
  const base::Uuid id = *state.selected;
  bool read = false;
  std::int32_t step = 1;
  for (auto _ : bench) {
    state.store().set_read(id, read = !read);
    state.move_selection(step);
    step = -step;
    benchmark::DoNotOptimize(state.selected);
  }
}

void BM_SelectedConversation(benchmark::State& bench) {
  const mail::MailState state = state_over(bench.range(0));
  for (auto _ : bench) benchmark::DoNotOptimize(state.selected_conversation());
}

// "Delete forever" on 200 messages (fewer in a small Trash) chosen across the Trash, as the bulk
// bar does it: the document's purge, the store's removals and the list that follows.
void BM_PurgeChosenFromTrash(benchmark::State& bench) {
  static constexpr std::size_t kChosen = 200;
  std::vector<base::Uuid> chosen;
  std::size_t purged = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    std::optional<mail::MailState> state = state_over(bench.range(0));
    zelk_document::Document document;
    const auto trash = state->store().messages_in_folder(FolderRole::Trash);
    const std::size_t count = std::min(kChosen, trash.size());
    chosen.clear();
    for (std::size_t i = 0; i < count; ++i) {
      chosen.push_back(trash[i * trash.size() / count]->id);
      mail::doc::seed_message_flags(document, *state->store().get(chosen.back()));
    }
    document.commit();
    state->select_folder(FolderRole::Trash);
    (void)state->list_rows();
    state->bulk_mode = true;
    state->bulk_selection = chosen;
    bench.ResumeTiming();
    purged = state->apply_bulk_action(document, mail::BulkAction::Purge);
    benchmark::DoNotOptimize(state->list_rows());
    bench.PauseTiming();
    state.reset();
    bench.ResumeTiming();
  }
  if (purged != chosen.size()) bench.SkipWithError("the chosen messages were not all purged");
  bench.counters["purged"] = static_cast<double>(purged);
}

void BM_UnreadCount(benchmark::State& state) {
  const mail::MailStore& store = mailbox(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(store.unread_count(FolderRole::Inbox));
}

#define UI_SIZES ->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond)

BENCHMARK(BM_SeedWholeMailbox)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeedOneFrame) UI_SIZES;
BENCHMARK(BM_OverlayNothingChanged) UI_SIZES;
BENCHMARK(BM_OverlayAfterOneFlagChange) UI_SIZES;
BENCHMARK(BM_SearchCatalogAfterOneFlagChange) UI_SIZES;
BENCHMARK(BM_SearchCatalogAfterAMoveToTrash) UI_SIZES;
BENCHMARK(BM_SearchQueryTwoWords) UI_SIZES;
BENCHMARK(BM_MoveSelection) UI_SIZES;
BENCHMARK(BM_MoveSelectionAfterAFlagChange) UI_SIZES;
BENCHMARK(BM_SelectedConversation) UI_SIZES;
BENCHMARK(BM_UnreadCount) UI_SIZES;
BENCHMARK(BM_PurgeChosenFromTrash)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
