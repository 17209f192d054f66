// The mail search index over a mailbox of n messages: a full rebuild, the rebuild the frame pump
// makes when nothing changed, a capped query, the catalogue tree over a full folder, one frame's
// share of a whole rebuild made off the UI thread, and the frame that meets a large sync.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "action_catalog/resource_tree.hpp"
#include "search_provider/background_rebuild.hpp"
#include "search_provider/mail_search_index.hpp"
#include "search_provider/mail_search_provider.hpp"

namespace {

mail::MailStore mailbox(std::int64_t n) {
  mail::MailStore store(mail::StoredConfig{});
  for (std::int64_t i = 0; i < n; ++i) {
    mail::MailMessage m;
    m.id = base::Uuid::new_v4();
    m.from = mail::Contact::make("Sender " + std::to_string(i % 50),
                                 "sender" + std::to_string(i % 50) + "@example.com");
    m.subject = "Weekly report " + std::to_string(i);
    m.text_body = std::string(2'000, 'x') + " budget review notes " + std::to_string(i);
    m.date = i;
    m.labels = {"work"};
    store.upsert(std::move(m));
  }
  return store;
}

void BM_RebuildChanged(benchmark::State& state) {
  mail::MailStore store = mailbox(state.range(0));
  const mail::search_provider::MailSearchIndex index(store);
  const base::Uuid first = store.order().front();
  bool read = false;
  for (auto _ : state) {
    store.set_read(first, read = !read);
    benchmark::DoNotOptimize(rebuild_search_catalog(index, store));
  }
}
BENCHMARK(BM_RebuildChanged)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

// The application's share of a rebuild: the entries and summaries, without the catalogue.
void BM_EntriesOnly(benchmark::State& state) {
  const mail::MailStore store = mailbox(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(mail::search_provider::mail_search_entries(store));
}
BENCHMARK(BM_EntriesOnly)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_RebuildUnchanged(benchmark::State& state) {
  const mail::MailStore store = mailbox(state.range(0));
  const mail::search_provider::MailSearchIndex index(store);
  for (auto _ : state) benchmark::DoNotOptimize(rebuild_search_catalog(index, store));
}
BENCHMARK(BM_RebuildUnchanged)->Arg(10'000);

void BM_SearchCapped(benchmark::State& state) {
  const mail::MailStore store = mailbox(state.range(0));
  const mail::search_provider::MailSearchIndex index(store);
  const mail::search_provider::MailSearchProvider provider(index);
  for (auto _ : state) benchmark::DoNotOptimize(provider.search_limited("budget review", 1'000));
}
BENCHMARK(BM_SearchCapped)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_ResourceTreeOfAFullFolder(benchmark::State& state) {
  const mail::MailStore store = mailbox(100);
  mail::action_catalog::MailboxSnapshot snapshot;
  snapshot.name = "robin@example.com";
  snapshot.connected = true;
  for (const mail::MailMessage* m : store.messages_in_folder(mail::FolderRole::Inbox)) {
    snapshot.messages.push_back(mail::action_catalog::MessageSummary::from_message(*m));
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(mail::action_catalog::mailbox_resource_tree(snapshot));
}
BENCHMARK(BM_ResourceTreeOfAFullFolder)->Unit(benchmark::kMicrosecond);

// What a frame spends on a whole rebuild under way: copying one batch of messages. Each rebuild
// is dropped before its worker's turn, so only the frames' part is timed.
void BM_WholeRebuildFrameShare(benchmark::State& state) {
  const mail::MailStore store = mailbox(state.range(0));
  const mail::search_provider::MailSearchIndex index;
  std::optional<mail::search_provider::BackgroundRebuild> rebuild;
  std::size_t frames = 0;
  const std::size_t per_rebuild =
      static_cast<std::size_t>(state.range(0)) / mail::search_provider::BackgroundRebuild::kBatch;
  for (auto _ : state) {
    if (frames % per_rebuild == 0) {
      state.PauseTiming();
      rebuild.emplace();
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(rebuild->step(index, store));
    ++frames;
  }
}
BENCHMARK(BM_WholeRebuildFrameShare)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The frame that first meets a large sync: 4,000 messages whose entries changed at once, more
// than the catalogue keeps beside its word index.
void BM_FrameAfterALargeChangeSet(benchmark::State& state) {
  mail::MailStore store = mailbox(state.range(0));
  const std::vector<base::Uuid> ids = store.order();
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<mail::search_provider::MailSearchIndex> index(std::in_place, store);
    for (std::size_t i = 0; i < 4'000; ++i) {
      mail::MailMessage m = *store.get(ids[i * (ids.size() / 4'000)]);
      m.subject += " moved";
      store.upsert(std::move(m));
    }
    std::optional<mail::search_provider::BackgroundRebuild> rebuild(std::in_place);
    state.ResumeTiming();
    benchmark::DoNotOptimize(rebuild->step(*index, store));
    state.PauseTiming();
    rebuild.reset();
    index.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FrameAfterALargeChangeSet)->Arg(100'000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
