// What a keystroke in the search costs over a mailbox-sized catalogue, and what a rebuild costs.
#include <benchmark/benchmark.h>

#include <random>

#include "ui/services/search_catalog.hpp"

namespace {

using zelk_ui::search::provider::SearchCatalog;
using zelk_ui::search::provider::SearchEntry;

// Builds `count` synthetic mail entries, each with a five-word title and a body padded with random
// words to at least 1500 bytes, near the size of a real message.
std::vector<SearchEntry> mailbox(std::size_t count) {
  static const char* words[] = {"launch", "plan",    "review", "budget", "meeting", "invoice",
                                "travel", "spatial", "shell",  "tiling", "sandbox", "streaming",
                                "notes",  "weekly",  "Ünal",   "résumé", "quarter", "design"};
  // The fixed seed 7 makes every run build the same catalogue, so timings stay comparable across
  // runs.
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(words) - 1);
  std::vector<SearchEntry> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    SearchEntry e;
    // The index in the key keeps every key distinct, even when two entries draw the same words.
    e.key = "mail.message:" + std::to_string(i);
    for (int w = 0; w < 5; ++w) e.title += std::string(words[pick(random)]) + " ";
    // Sender numbers repeat every 97 entries, so many entries share a sender line.
    e.text = e.title + "\nSender Name\nsender" + std::to_string(i % 97) + "@example.com\n";
    while (e.text.size() < 1500) e.text += std::string(words[pick(random)]) + " ";
    e.group = "Mail";
    e.action = {e.key, "open"};
    out.push_back(std::move(e));
  }
  return out;
}

void BM_QueryTwoWords(benchmark::State& state) {
  SearchCatalog catalog("Mail");
  (void)catalog.replace(mailbox(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    // The second query word, "spat", is cut short of the listed word "spatial", and "budget" is
    // one of the drawn words.
    auto page = catalog.query_page("budget spat", std::nullopt, 256, 256);
    benchmark::DoNotOptimize(page);
  }
}
// Measured at 1,000 and 10,000 entries and reported in milliseconds.
BENCHMARK(BM_QueryTwoWords)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Replace(benchmark::State& state) {
  const auto entries = mailbox(static_cast<std::size_t>(state.range(0)));
  SearchCatalog catalog("Mail");
  for (auto _ : state) {
    // `replace` takes its entries by value, so each round copies them first; the copy's cost falls
    // inside the timed loop.
    auto copy = entries;
    benchmark::DoNotOptimize(catalog.replace(std::move(copy)));
  }
}
BENCHMARK(BM_Replace)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
