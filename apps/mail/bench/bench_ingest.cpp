// Ingestion throughput over a generated corpus of realistic messages, with bare GMime parsing of
// the same bytes as the baseline: the difference is what ingestion itself costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "ingest/gmime_handle.hpp"
#include "ingest/parse_message.hpp"
#include "records/subject.hpp"

namespace {

// The result is the concatenation of count copies of line, and it is empty when count is zero or
// negative.
std::string repeat_line(const std::string& line, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += line;
  return out;
}

// The encoded length is ceil(bytes / 3) * 4 characters: 200 * 1024 bytes gives 68,267 * 4 =
// 273,068. A CRLF follows every 76th character. The fixed LCG start makes the characters identical
// on every run, and bits 16 to 21 of the state index the 64-letter alphabet. No '=' padding is
// added.
std::string base64_block(std::size_t bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  const std::size_t chars = (bytes + 2) / 3 * 4;
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < chars; ++i) {
    state = state * 1103515245u + 12345u;
    out += kAlphabet[(state >> 16) & 63];
    if (i % 76 == 75) out += "\r\n";
  }
  return out + "\r\n";
}

// This header block is shared by the first four messages. Its Received header is folded over
// tab-indented continuation lines, and it has no Subject or Message-ID, which each builder
// appends.
const std::string kHeaders =
    "Return-Path: <ann@example.org>\r\n"
    "Received: from mail.example.org (mail.example.org [192.0.2.1])\r\n\tby mx.example.net with "
    "ESMTPS id abc123\r\n"
    "\tfor <bob@example.net>; Tue, 01 Jan 2019 10:00:00 -0500\r\n"
    "From: \"Ann Example\" <ann@example.org>\r\n"
    "To: Bob Example <bob@example.net>, carol@example.net\r\n"
    "Date: Tue, 01 Jan 2019 10:00:00 -0500\r\n"
    "MIME-Version: 1.0\r\n";

// The message is a single text/plain part of 30 identical lines sent as 8bit, so it needs no
// transfer decoding.
std::string plain_text() {
  return kHeaders + "Subject: Quarterly planning\r\nMessage-ID: <plain-1@example.org>\r\n" +
         "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
         repeat_line("We should go over the numbers for the next quarter before Friday.\r\n", 30);
}

// The multipart/alternative message holds a plain and an HTML part, each quoted-printable with 40
// lines, and closes with the final "--alt--" boundary.
std::string alternative() {
  return kHeaders +
         "Subject: Re: Lunch\r\nMessage-ID: <alt-1@example.org>\r\nIn-Reply-To: "
         "<alt-0@example.org>\r\n" +
         "Content-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n--alt\r\n" +
         "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: "
         "quoted-printable\r\n\r\n" +
         repeat_line("Noon works for me, see you at the caf=C3=A9 on the corner.\r\n", 40) +
         "--alt\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: "
         "quoted-printable\r\n\r\n" +
         "<html><body>" +
         repeat_line("<p>Noon works for me, see you at the <b>caf=C3=A9</b>.</p>\r\n", 40) +
         "</body></html>\r\n--alt--\r\n";
}

// The single text/html part is full of entities and markup, repeated 60 times, and has no
// Content-Transfer-Encoding header.
std::string html_only() {
  return kHeaders + "Subject: Weekly news\r\nMessage-ID: <news-1@example.org>\r\n" +
         "Content-Type: text/html; "
         "charset=utf-8\r\n\r\n<html><head><style>p{color:#333}</style></head><body>" +
         repeat_line(
             "<div><h2>Headline &amp; more</h2><p>Some&nbsp;text with a <a href=\"https://"
             "example.org/\">link</a> and an entity &#8212; here.</p></div>\r\n",
             60) +
         "</body></html>\r\n";
}

// A short text part is followed by a base64 attachment built from 200 KB, so it is about 273 KB of
// encoded text.
std::string with_attachment() {
  return kHeaders + "Subject: The report\r\nMessage-ID: <att-1@example.org>\r\n" +
         "Content-Type: multipart/mixed; boundary=\"mix\"\r\n\r\n--mix\r\n" +
         "Content-Type: text/plain; charset=utf-8\r\n\r\nThe report is attached.\r\n--mix\r\n" +
         "Content-Type: application/pdf; name=\"report.pdf\"\r\n" +
         "Content-Disposition: attachment; filename=\"report.pdf\"\r\nContent-Transfer-Encoding: "
         "base64\r\n\r\n" +
         base64_block(200 * 1024) + "--mix--\r\n";
}

// The headers carry 40 recipients as encoded-words folded across lines, a Subject of 30 base64
// encoded-words, an iso-8859-1 From and a References list of 31 ids. This message does not use
// kHeaders and has no MIME-Version header.
std::string long_encoded_headers() {
  std::string to = "To: ";
  for (int i = 0; i < 40; ++i) {
    to += "=?utf-8?q?Empf=C3=A4nger_" + std::to_string(i) + "?= <r" + std::to_string(i) +
          "@example.net>,\r\n ";
  }
  to += "last@example.net\r\n";
  std::string subject = "Subject:";
  for (int i = 0; i < 30; ++i) subject += " =?utf-8?b?R3LDvMOfZSBhdXMgQmVybGlu?=\r\n";
  return "From: =?iso-8859-1?q?Ren=E9_Dupr=E9?= <rene@example.org>\r\n" + to + subject +
         "Message-ID: <long-1@example.org>\r\nReferences: " +
         repeat_line("<ref@example.org>\r\n ", 30) +
         "<last@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nShort body.\r\n";
}

// The corpus is built once, on first use, as a function-local static. Its order fixes the indices
// 0 to 4 that the benchmark arguments select.
const std::vector<std::string>& corpus() {
  static const std::vector<std::string> messages = {plain_text(), alternative(), html_only(),
                                                    with_attachment(), long_encoded_headers()};
  return messages;
}

// Items are iterations × message count, and bytes are iterations × the summed message sizes. The
// kIsRate counters are divided by elapsed time, and megabytes are counted as 10^6 bytes.
void report(benchmark::State& state, const std::vector<const std::string*>& messages) {
  std::int64_t bytes = 0;
  for (const std::string* m : messages) bytes += static_cast<std::int64_t>(m->size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(messages.size()));
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["messages/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * static_cast<std::int64_t>(messages.size())),
      benchmark::Counter::kIsRate);
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(state.iterations() * bytes) / 1e6,
                                              benchmark::Counter::kIsRate);
}

// A negative index selects every message in the corpus, and any other index selects that one
// message. The pointers refer to the static corpus, so they stay valid for the whole run.
std::vector<const std::string*> pick(std::int64_t index) {
  std::vector<const std::string*> out;
  if (index < 0) {
    for (const std::string& m : corpus()) out.push_back(&m);
  } else {
    out.push_back(&corpus()[static_cast<std::size_t>(index)]);
  }
  return out;
}

void BM_ParseMessage(benchmark::State& state) {
  const auto messages = pick(state.range(0));
  for (auto _ : state) {
    for (const std::string* m : messages) {
      auto parsed = mail::ingest::parse_message(*m, 0, mail::FolderRole::Inbox);
      benchmark::DoNotOptimize(parsed);
    }
  }
  report(state, messages);
}

void BM_BareGMimeParse(benchmark::State& state) {
  const auto messages = pick(state.range(0));
  for (auto _ : state) {
    for (const std::string* m : messages) {
      auto parsed = mail::ingest::gmime_parse(m->data(), m->size());
      // The raw pointer is passed so the compiler must assume the parsed object is used.
      benchmark::DoNotOptimize(parsed.get());
    }
  }
  report(state, messages);
}

// GMime's parse followed by decoding every leaf part's content (transfer encoding undone), the
// work a client does that shows each body and attachment; the object-only parse above leaves
// the parts undecoded.
std::size_t gmime_parse_and_decode(const std::string& raw) {
  auto message = mail::ingest::gmime_parse(raw.data(), raw.size());
  // A failed parse counts as zero decoded bytes.
  if (!message) return 0;
  std::size_t decoded = 0;
  GMimePartIter* iter = g_mime_part_iter_new(reinterpret_cast<GMimeObject*>(message.get()));
  // The do-while visits the current part before advancing. A continue jumps to the loop condition,
  // so skipped parts still advance the iterator.
  do {
    GMimeObject* current = g_mime_part_iter_get_current(iter);
    // Only leaf GMimePart objects have content to decode; multiparts and message containers are
    // passed over.
    if (current == nullptr || !GMIME_IS_PART(current)) continue;
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(current));
    if (content == nullptr) continue;
    // The null stream discards what it is given, but the returned byte count still forces the
    // decode. A negative result, an error, adds nothing.
    GMimeStream* sink = g_mime_stream_null_new();
    const gint64 written = g_mime_data_wrapper_write_to_stream(content, sink);
    g_object_unref(sink);
    if (written > 0) decoded += static_cast<std::size_t>(written);
  } while (g_mime_part_iter_next(iter));
  g_mime_part_iter_free(iter);
  return decoded;
}

void BM_BareGMimeDecodeEveryPart(benchmark::State& state) {
  const auto messages = pick(state.range(0));
  for (auto _ : state) {
    for (const std::string* m : messages) benchmark::DoNotOptimize(gmime_parse_and_decode(*m));
  }
  report(state, messages);
}

// Both over the whole corpus in every iteration, so that load from elsewhere on the machine hits
// them alike; "ratio" is the cost of parse_message relative to bare GMime parsing into objects,
// "ratio_decoded" relative to bare GMime parsing that also decodes every part.
void BM_IngestOverBareRatio(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  // The three phases are summed separately over all iterations, and the ratios are taken from the
  // totals.
  Clock::duration bare{};
  Clock::duration ingest{};
  Clock::duration decoded{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (const std::string& m : corpus()) {
      auto parsed = mail::ingest::gmime_parse(m.data(), m.size());
      benchmark::DoNotOptimize(parsed.get());
    }
    const auto t1 = Clock::now();
    for (const std::string& m : corpus()) {
      auto parsed = mail::ingest::parse_message(m, 0, mail::FolderRole::Inbox);
      benchmark::DoNotOptimize(parsed);
    }
    const auto t2 = Clock::now();
    for (const std::string& m : corpus()) benchmark::DoNotOptimize(gmime_parse_and_decode(m));
    const auto t3 = Clock::now();
    bare += t1 - t0;
    ingest += t2 - t1;
    decoded += t3 - t2;
  }
  // A ratio above 1 means parse_message costs more than bare GMime parsing of the same corpus.
  state.counters["ratio"] = static_cast<double>(ingest.count()) / static_cast<double>(bare.count());
  state.counters["ratio_decoded"] =
      static_cast<double>(ingest.count()) / static_cast<double>(decoded.count());
}

// A hostile subject: reply prefixes stacked with non-breaking spaces; each cut trims again.
void BM_StripStackedSubjectPrefixes(benchmark::State& state) {
  const std::string subject = repeat_line("Re:\u00a0", static_cast<int>(state.range(0))) + "x";
  for (auto _ : state) {
    std::string stripped = mail::strip_subject_prefixes(subject);
    benchmark::DoNotOptimize(stripped);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(subject.size()));
  // Together with Complexity(), this lets the library fit a growth order across the prefix counts.
  state.SetComplexityN(state.range(0));
}

// -1: the whole corpus; 0..4: plain text, alternative, HTML-only, 200 KB attachment, long headers.
BENCHMARK(BM_ParseMessage)->Arg(-1)->DenseRange(0, 4);
// The same arguments as BM_ParseMessage let each row be compared against the matching parse row.
BENCHMARK(BM_BareGMimeParse)->Arg(-1)->DenseRange(0, 4);
BENCHMARK(BM_BareGMimeDecodeEveryPart)->Arg(-1)->DenseRange(0, 4);
BENCHMARK(BM_IngestOverBareRatio);
// A multiplier of 4 from 1024 to 65536 runs 1024, 4096, 16384 and 65536 stacked prefixes.
BENCHMARK(BM_StripStackedSubjectPrefixes)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Complexity();

}  // namespace

// This supplies main, which runs every benchmark registered in this file.
BENCHMARK_MAIN();
