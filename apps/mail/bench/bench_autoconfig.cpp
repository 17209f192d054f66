// The discovery scanners at the size cap of a discovery answer (1 MiB): an honest document
// padded with comments, and hostile texts built to make a naive scanner rescan.
#include <benchmark/benchmark.h>

#include <string>

#include "autoconfig/autoconfig_xml.hpp"
#include "autoconfig/mx_answers.hpp"

namespace {

// This is 1,048,576 bytes; each text below is built to stay within it.
constexpr std::size_t kCap = 1024 * 1024;

// Comment padding is appended until the text is within 1024 bytes of the cap. The server entries
// follow, in fewer bytes than that, so the parser crosses nearly 1 MiB of comments before it
// reaches them, and the whole stays under kCap.
std::string padded_document() {
  std::string text = "<clientConfig><emailProvider id=\"corp.test\">";
  while (text.size() < kCap - 1024) text += "<!-- padding padding padding padding -->\n";
  text +=
      "<incomingServer type=\"imap\"><hostname>imap.corp.test</hostname><port>993</port>"
      "<socketType>SSL</socketType></incomingServer><outgoingServer type=\"smtp\">"
      "<hostname>smtp.corp.test</hostname><port>465</port><socketType>SSL</socketType>"
      "</outgoingServer></emailProvider></clientConfig>";
  return text;
}

// A unit is added only while it still fits below the cap. The single '>' then takes the text to at
// most kCap bytes, and it is the only '>' that any unit without one ever gets.
std::string repeated(std::string_view unit) {
  std::string text;
  while (text.size() + unit.size() < kCap) text += unit;
  return text + ">";
}

void BM_AutoconfigPadded(benchmark::State& state) {
  const std::string text = padded_document();
  for (auto _ : state) benchmark::DoNotOptimize(mail::autoconfig::parse_autoconfig_xml(text));
  // Counting the input size per iteration lets the library report bytes per second.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_AutoconfigPadded);

void BM_AutoconfigOpenTagsWithoutEnd(benchmark::State& state) {
  // No unit closes its tag, so from the first '<' the only '>' in the text is the final one.
  const std::string text = repeated("<incomingServer type=\"pop3\" ");
  for (auto _ : state) benchmark::DoNotOptimize(mail::autoconfig::parse_autoconfig_xml(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_AutoconfigOpenTagsWithoutEnd);

void BM_AutoconfigUnclosedElements(benchmark::State& state) {
  // Each unit opens an incomingServer that is never closed, so the element nesting deepens with
  // every repetition.
  const std::string text = repeated("<incomingServer type=\"imap\"><hostname>a</hostname>");
  for (auto _ : state) benchmark::DoNotOptimize(mail::autoconfig::parse_autoconfig_xml(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_AutoconfigUnclosedElements);

void BM_MxAnswersAtCap(benchmark::State& state) {
  // Identical priority-10 records fill the text up to 64 bytes short of the cap, and one record
  // with a different priority and host comes last. Both the JSON scan and the provider pick are
  // timed.
  std::string text = "{\"Answer\":[";
  while (text.size() < kCap - 64) text += "{\"type\":15,\"data\":\"10 mx.corp.test.\"},";
  text += "{\"type\":15,\"data\":\"20 alt1.aspmx.l.google.com.\"}]}";
  for (auto _ : state) {
    const auto candidates = mail::autoconfig::parse_doh_mx_answers(text);
    benchmark::DoNotOptimize(mail::autoconfig::pick_provider_from_mx(candidates));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_MxAnswersAtCap);

}  // namespace
BENCHMARK_MAIN();
