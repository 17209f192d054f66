/*
 * Times is_bounded_invitation on the largest request that still fits under kMaxInvitationBytes,
 * built once and reported as bytes per second.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "calendar/invitation.hpp"

namespace {

// A request just under the size limit: many folded description lines inside one event.
std::string largest_invitation() {
  std::string out = "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:a@example.org\r\n";
  const std::string tail = "END:VEVENT\r\nEND:VCALENDAR\r\n";
  out += "DESCRIPTION;LANGUAGE=en;X-NOTE=\"a^nb\":start";
  // Each pass adds a 77-byte folded line while 80 bytes of headroom remain, so the closing CRLF
  // and tail still end below the limit.
  while (out.size() + 80 + tail.size() < mail::calendar::kMaxInvitationBytes) {
    out += "\r\n " + std::string(75, 'x');
  }
  out += "\r\n" + tail;
  return out;
}

void BM_BoundedInvitationAtLimit(benchmark::State& state) {
  const std::string text = largest_invitation();
  for (auto _ : state) benchmark::DoNotOptimize(mail::calendar::is_bounded_invitation(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_BoundedInvitationAtLimit);

}  // namespace
BENCHMARK_MAIN();
