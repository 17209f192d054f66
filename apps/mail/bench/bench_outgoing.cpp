/*
 * Benchmarks building an outgoing message from a draft, first with plain text and HTML bodies
 * only, then with one attachment of the maximum allowed size as well. Each benchmark opens a blob
 * store in a fresh temporary directory and removes that directory once timing ends.
 */
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "doc/blob_store.hpp"
#include "draft_attachments/attachment_content.hpp"
#include "draft_attachments/attachment_rules.hpp"
#include "outgoing/outgoing_message.hpp"

namespace {

// Two recipients, one with a display name, a Bcc, and non-ASCII text in the subject and body.
mail::DraftData text_and_html_draft() {
  mail::DraftData draft;
  draft.to = "Bob Stone <bob@example.net>, carol@example.net";
  draft.bcc = "sam@hidden.example";
  draft.subject = "Quarterly figures — Q3";
  for (int i = 0; i < 2000; ++i)
    draft.body += "A line of ordinary text with ümlauts, number " + std::to_string(i) + "\n";
  draft.html_body = "<p>" + draft.body + "</p>";
  return draft;
}

const mail::Contact kSender = mail::Contact::make("Alice Hart", "alice@example.org");

// A typical reply: 100 KB of text in two bodies, no attachment.
void BM_BuildTextAndHtml(benchmark::State& state) {
  // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array rather
  // than a string literal.
  char pattern[] = "/tmp/bench-outgoing-XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(pattern);
  auto store = zelk_doc::BlobStore::open(dir);
  const auto draft = text_and_html_draft();
  for (auto _ : state) {
    benchmark::DoNotOptimize(mail::outgoing::build_outgoing_message(*store, kSender, draft));
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_BuildTextAndHtml)->Unit(benchmark::kMicrosecond);

// The largest single attachment: read back, verified and base64-encoded with CRLF line ends.
void BM_BuildLargestAttachment(benchmark::State& state) {
  char pattern[] = "/tmp/bench-outgoing-XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(pattern);
  auto store = zelk_doc::BlobStore::open(dir);
  auto draft = text_and_html_draft();
  const std::string bytes(mail::kMaxAttachmentBytes, 'y');
  // The attachment is retained once, before timing, so each iteration times only reading it back
  // and encoding it.
  draft.attachments = {*mail::retain_attachment_content(*store, bytes, "big.bin")};
  for (auto _ : state) {
    benchmark::DoNotOptimize(mail::outgoing::build_outgoing_message(*store, kSender, draft));
  }
  // Throughput counts only the attachment's bytes, not the two bodies.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_BuildLargestAttachment)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
