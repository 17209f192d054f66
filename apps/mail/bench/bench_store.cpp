// Conversation grouping and list search over generated mailboxes of growing size. The mail looks
// like a real account's: conversations of one to a dozen messages whose replies answer earlier
// members, "Re:"/"Fwd:" subjects, a few hundred correspondents, some non-ASCII text, and most
// messages in the Inbox.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

#include "generated_mailbox.hpp"
#include "state/folder_conversations.hpp"
#include "state/store.hpp"

namespace {

using mail::FolderRole;

// Time per message of the store, shown as seconds ("459n" is 459 ns), to read the growth.
void per_message(benchmark::State& state) {
  state.counters["per_msg"] = benchmark::Counter(
      static_cast<double>(state.range(0)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetComplexityN(state.range(0));
}

const mail::MailStore& mailbox(std::size_t count) {
  static std::map<std::size_t, std::unique_ptr<mail::MailStore>> cache;
  auto& slot = cache[count];
  if (!slot)
    slot = std::make_unique<mail::MailStore>(mail::bench::MailboxGenerator(count).mailbox(count));
  return *slot;
}

void BM_Threads(benchmark::State& state) {
  const auto& store = mailbox(static_cast<std::size_t>(state.range(0)));
  std::size_t conversations = 0;
  for (auto _ : state) {
    auto threads = store.threads(FolderRole::Inbox);
    conversations = threads.size();
    benchmark::DoNotOptimize(threads);
  }
  state.counters["conversations"] = static_cast<double>(conversations);
  per_message(state);
}

// The conversations as the window keeps them: grouped, with what tells which a later change
// reaches.
void BM_KeptConversations(benchmark::State& state) {
  const auto& store = mailbox(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    mail::FolderConversations kept(store, FolderRole::Inbox);
    benchmark::DoNotOptimize(kept);
  }
  per_message(state);
}

// Fifty replies to the Inbox's newest conversations landing in the store, and the kept
// conversations following them; between landings they leave again, unmeasured. The mailbox is the
// one the window's benchmarks use. Where the conversations regrouped are fewer or more than those
// they replace, every row after them moves.
void BM_RepliesLandInKeptConversations(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  mail::MailStore store(mail::bench::MailboxGenerator(count, 50).mailbox(count));
  mail::FolderConversations kept(store, FolderRole::Inbox);
  const std::vector<mail::MailMessage> arrivals =
      mail::bench::replies_to_rows(store, kept.rows(), 50);
  for (auto _ : state) {
    for (const mail::MailMessage& m : arrivals) store.upsert(m);
    benchmark::DoNotOptimize(kept.catch_up(store));
    state.PauseTiming();
    for (const mail::MailMessage& m : arrivals) store.remove(m.id);
    kept.catch_up(store);
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(kept.rows().size());
}

// The window's list search: any folder but Trash, at most 4,096 examined and 200 results.
void BM_SearchWindow(benchmark::State& state) {
  const auto& store = mailbox(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        store.search("zoë hopper", mail::SearchFolder::any_but_trash(), 4096, 200));
  }
  per_message(state);
}

// A needle no message holds, with no limits: every field of every message is scanned.
void BM_SearchEverything(benchmark::State& state) {
  const auto& store = mailbox(static_cast<std::size_t>(state.range(0)));
  const std::size_t n = store.size();
  for (auto _ : state) {
    benchmark::DoNotOptimize(store.search("Quokka", mail::SearchFolder::any_but_trash(), n, n));
  }
  per_message(state);
}

// A common word with no limits: most messages match and the result is sorted.
void BM_SearchCommonWord(benchmark::State& state) {
  const auto& store = mailbox(static_cast<std::size_t>(state.range(0)));
  const std::size_t n = store.size();
  std::size_t hits = 0;
  for (auto _ : state) {
    auto found = store.search("PLAN", mail::SearchFolder::any_but_trash(), n, n);
    hits = found.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["hits"] = static_cast<double>(hits);
  per_message(state);
}

// Baseline for reading the growth: only visits every message in order and reads the bytes of
// the fields search looks at. Any step in time per message here comes from the memory the
// mailbox occupies, not from an algorithm.
void BM_VisitEveryMessage(benchmark::State& state) {
  const auto& store = mailbox(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::size_t sum = 0;
    for (auto it = store.order().rbegin(); it != store.order().rend(); ++it) {
      const mail::MailMessage* m = store.get(*it);
      for (const std::string* field : {&m->subject, &m->from.address, &m->text_body}) {
        for (const char c : *field) sum += static_cast<unsigned char>(c);
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  per_message(state);
}

#define STORE_SIZES ->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)

BENCHMARK(BM_VisitEveryMessage) STORE_SIZES;
BENCHMARK(BM_Threads) STORE_SIZES->Complexity(benchmark::oNLogN);
BENCHMARK(BM_KeptConversations) STORE_SIZES;
BENCHMARK(BM_RepliesLandInKeptConversations)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchWindow) STORE_SIZES;
BENCHMARK(BM_SearchEverything) STORE_SIZES->Complexity(benchmark::oN);
BENCHMARK(BM_SearchCommonWord) STORE_SIZES->Complexity(benchmark::oNLogN);

}  // namespace

BENCHMARK_MAIN();
