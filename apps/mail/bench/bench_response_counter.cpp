// The cost of counting a server's answer on its way in: every byte an IMAP session receives
// passes the response counter, so a refresh's 50 whole messages (literals) and a large
// mailbox's SEARCH line (untagged words) are the two shapes that matter.
#include <benchmark/benchmark.h>

#include <string>

#include "imap/response_counter.hpp"

namespace {

// 50 FETCH responses of `body_bytes` each, as Dovecot sends a refresh.
std::string fetch_answer(std::size_t body_bytes) {
  const std::string body(body_bytes, 'x');
  std::string out;
  for (int i = 0; i < 50; ++i) {
    out += "* " + std::to_string(i + 1) + " FETCH (UID " + std::to_string(1000 + i) +
           " FLAGS (\\Seen) INTERNALDATE \"02-Mar-2026 10:00:00 +0000\" BODY[] {" +
           std::to_string(body.size()) + "}\r\n" + body + ")\r\n";
  }
  return out + "5 OK done\r\n";
}

// One SEARCH line listing `count` UIDs of seven digits.
std::string search_answer(std::size_t count) {
  std::string out = "* SEARCH";
  for (std::size_t i = 0; i < count; ++i) out += " " + std::to_string(1'000'000 + i);
  return out + "\r\n4 OK done\r\n";
}

void run(benchmark::State& state, const std::string& answer) {
  for (auto _ : state) {
    mail::imap::ResponseCounter counter;
    // In the reads of at most 8 KiB that the session's stream makes.
    for (std::size_t at = 0; at < answer.size(); at += 8192)
      counter.feed(std::string_view(answer).substr(at, 8192));
    benchmark::DoNotOptimize(counter.counts());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(answer.size()));
}

void BM_CountRefreshOfFiftyMessages(benchmark::State& state) {
  run(state, fetch_answer(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_CountRefreshOfFiftyMessages)->Arg(20 * 1024)->Arg(1024 * 1024);

void BM_CountSearchLine(benchmark::State& state) {
  run(state, search_answer(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_CountSearchLine)->Arg(10'000)->Arg(100'000);

}  // namespace

BENCHMARK_MAIN();
