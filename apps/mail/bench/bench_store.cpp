// Conversation grouping and list search over generated mailboxes of growing size. The mail looks
// like a real account's: conversations of one to a dozen messages whose replies answer earlier
// members, "Re:"/"Fwd:" subjects, a few hundred correspondents, some non-ASCII text, and most
// messages in the Inbox.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>

#include "state/store.hpp"

namespace {

using mail::FolderRole;

constexpr const char* kWords[] = {
    "budget",  "review",   "meeting", "draft",    "invoice", "release",  "travel", "schedule",
    "report",  "quarter",  "design",  "contract", "launch",  "feedback", "agenda", "minutes",
    "offsite", "hiring",   "roadmap", "security", "update",  "question", "lunch",  "project",
    "client",  "proposal", "summary", "weekly",   "notes",   "plan",     "team",   "café",
};
constexpr const char* kFirstNames[] = {"Ada",  "Grace",  "Linus",   "Zoë",     "Ken",   "Barbara",
                                       "Alan", "Edsger", "Frances", "Niklaus", "Radia", "Søren"};
constexpr const char* kLastNames[] = {"Lovelace", "Hopper", "Thompson", "Liskov",  "Turing",
                                      "Dijkstra", "Allen",  "Wirth",    "Perlman", "Kernighan"};

class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}

  mail::MailStore mailbox(std::size_t count) {
    mail::MailStore store{mail::StoredConfig{}};
    std::int64_t minute = 28'000'000;  // around 2023
    std::size_t made = 0;
    std::size_t conversation = 0;
    while (made < count) {
      const std::size_t size = std::min(conversation_size(), count - made);
      const std::string subject = words(2 + pick(5));
      std::vector<std::string> ids;
      for (std::size_t i = 0; i < size; ++i) {
        mail::MailMessage m;
        for (auto& b : m.id.bytes) b = static_cast<std::uint8_t>(rng_());
        ids.push_back("<" + std::to_string(conversation) + "." + std::to_string(i) + "@mail.test>");
        m.message_id = ids.back();
        if (i > 0) {
          m.in_reply_to = ids[pick(i)];  // answers any earlier member: chains and branches
          m.subject = (pick(6) == 0 ? "Fwd: Re: " : "Re: ") + subject;
        } else {
          m.subject = subject;
          if (pick(20) == 0) m.in_reply_to = "<lost." + std::to_string(conversation) + "@old>";
        }
        if (pick(50) == 0) m.message_id.reset();
        const std::string first = kFirstNames[pick(std::size(kFirstNames))];
        const std::string last = kLastNames[pick(std::size(kLastNames))];
        m.from = mail::Contact::make(first + " " + last,
                                     first + "." + last + std::to_string(pick(20)) + "@mail.test");
        m.text_body = words(30 + pick(90));
        m.date = minute + static_cast<std::int64_t>(i * (1 + pick(240)));
        m.folder = folder();
        m.read = pick(4) != 0;
        m.starred = pick(15) == 0;
        store.upsert(std::move(m));
      }
      minute += 1 + static_cast<std::int64_t>(pick(90));
      made += size;
      ++conversation;
    }
    return store;
  }

 private:
  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }

  std::size_t conversation_size() {
    // Mostly single messages and short exchanges, a few long threads.
    const std::size_t roll = pick(100);
    if (roll < 45) return 1;
    if (roll < 75) return 2 + pick(2);
    if (roll < 95) return 4 + pick(4);
    return 8 + pick(5);
  }

  FolderRole folder() {
    const std::size_t roll = pick(100);
    if (roll < 70) return FolderRole::Inbox;
    if (roll < 85) return FolderRole::Sent;
    if (roll < 95) return FolderRole::Archive;
    return FolderRole::Trash;
  }

  std::string words(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) out += ' ';
      out += kWords[pick(std::size(kWords))];
    }
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
  }

  std::mt19937_64 rng_;
};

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
  if (!slot) slot = std::make_unique<mail::MailStore>(Generator(count).mailbox(count));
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
BENCHMARK(BM_SearchWindow) STORE_SIZES;
BENCHMARK(BM_SearchEverything) STORE_SIZES->Complexity(benchmark::oN);
BENCHMARK(BM_SearchCommonWord) STORE_SIZES->Complexity(benchmark::oNLogN);

}  // namespace

BENCHMARK_MAIN();
