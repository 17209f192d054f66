/*
 * Times two costs of draft attachments: the BLAKE3 hex digest over 1 MiB and 32 MiB of one
 * repeated byte, and reading back an attachment of mail::kMaxAttachmentBytes from a blob store
 * opened in a fresh temporary directory. Both report bytes processed per iteration, so the results
 * read as throughput.
 */
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "doc/blob_store.hpp"
#include "draft_attachments/attachment_content.hpp"
#include "draft_attachments/attachment_rules.hpp"

namespace {

void BM_Blake3(benchmark::State& state) {
  const std::string bytes(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) benchmark::DoNotOptimize(zelk_doc::blake3_hex(bytes));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_Blake3)->Arg(1 << 20)->Arg(32 << 20);

// Reading back the largest attachment for sending: a file read and one digest.
void BM_LoadLargestAttachment(benchmark::State& state) {
  // mkdtemp rewrites the XXXXXX in place, so the pattern has to be a writable array rather than a
  // literal.
  char pattern[] = "/tmp/bench-blobs-XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(pattern);
  auto store = zelk_doc::BlobStore::open(dir);
  const std::string bytes(mail::kMaxAttachmentBytes, 'y');
  auto attachment = mail::retain_attachment_content(*store, bytes, "big.bin");
  for (auto _ : state) benchmark::DoNotOptimize(mail::load_attachment_content(*store, *attachment));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadLargestAttachment)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
