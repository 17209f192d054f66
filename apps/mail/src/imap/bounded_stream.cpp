#include "imap/bounded_stream.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "base/fatal.hpp"
#include "imap/tls_stream.hpp"

namespace mail::imap {
namespace {

struct Wrapped {
  mailstream_low* inner;
  std::shared_ptr<ReceiveBudget> budget;
  bool ended = false;  // the transport reported the end of the stream
};

Wrapped* wrapped(mailstream_low* low) {
  return static_cast<Wrapped*>(low->data);
}

BoundReached response_bound(const ReceiveBudget& budget) {
  const ResponseCounts& counts = budget.counter.counts();
  if (counts.untagged > budget.limits.max_untagged_responses)
    return BoundReached::UntaggedResponses;
  if (counts.search_results > budget.limits.max_search_results) return BoundReached::SearchResults;
  if (counts.items > budget.limits.max_response_items) return BoundReached::ResponseItems;
  if (budget.counter.malformed()) return BoundReached::MalformedResponse;
  return BoundReached::None;
}

// The transport waits no longer than the stall rule allows, in whole seconds (libetpan's unit),
// rounded up so that the rule has surely fired when the wait ends empty.
void set_wait(mailstream_low* low, Wrapped* w, std::chrono::steady_clock::time_point now) {
  const auto left = w->budget->time_to_stall(now);
  const auto seconds = static_cast<unsigned long>(
      std::max<std::int64_t>(1, std::chrono::ceil<std::chrono::seconds>(left).count()));
  w->inner->timeout = low->timeout != 0 ? std::min(low->timeout, seconds) : seconds;
}

// After the transport failed: its own reason, and whether the stall rule ended the wait.
void note_failure(Wrapped* w) {
  ReceiveBudget& budget = *w->budget;
  budget.transport_failure = tls_transport_failure(w->inner).value_or(FailureKind::ConnectionLost);
  budget.keeps_moving(std::chrono::steady_clock::now());
}

ssize_t bounded_read(mailstream_low* low, void* buffer, size_t count) {
  Wrapped* w = wrapped(low);
  ReceiveBudget& budget = *w->budget;
  if (budget.exhausted()) return -1;
  const auto now = std::chrono::steady_clock::now();
  if (now >= budget.deadline) {
    budget.reached = BoundReached::SessionTime;
  } else if (budget.keeps_moving(now)) {
    if (budget.received >= budget.limits.max_received_bytes)
      budget.reached = BoundReached::SessionBytes;
    else if (budget.command_received >= budget.command_max_bytes)
      budget.reached = BoundReached::CommandBytes;
  }
  if (budget.exhausted()) return -1;
  // libetpan sets the session's read timeout on the outer stream; the transport waits with it,
  // or less when the stall rule would end the command sooner.
  set_wait(low, w, now);
  const size_t room = std::min(budget.limits.max_received_bytes - budget.received,
                               budget.command_max_bytes - budget.command_received);
  // libetpan reads a literal in a loop that takes an end of stream for "nothing yet" and asks
  // again for ever: the end is said once, then every later read fails.
  if (w->ended) {
    budget.transport_failure = FailureKind::ConnectionLost;
    return -1;
  }
  const ssize_t n =
      w->inner->driver->mailstream_read(w->inner, buffer, count < room ? count : room);
  if (n == 0) {
    w->ended = true;
    budget.transport_failure = FailureKind::ConnectionLost;
  }
  if (n < 0) note_failure(w);
  if (n <= 0) return n;
  budget.received += static_cast<std::size_t>(n);
  budget.command_received += static_cast<std::size_t>(n);
  budget.span_moved += static_cast<std::size_t>(n);
  budget.counter.feed(std::string_view(static_cast<const char*>(buffer), static_cast<size_t>(n)));
  // Refused before libetpan parses them: what was counted is what it would keep. libetpan also
  // allocates a literal's announced size at once, so a literal that cannot fit in what the
  // bounds leave is refused when announced, not when its bytes have come.
  budget.reached = response_bound(budget);
  const std::size_t literal =
      std::max(budget.counter.literal_left(), budget.counter.take_largest_announcement());
  if (literal > budget.limits.max_received_bytes - budget.received)
    budget.reached = BoundReached::SessionBytes;
  else if (literal > budget.command_max_bytes - budget.command_received)
    budget.reached = BoundReached::CommandBytes;
  if (budget.exhausted()) return -1;
  return n;
}

ssize_t bounded_write(mailstream_low* low, const void* buffer, size_t count) {
  Wrapped* w = wrapped(low);
  ReceiveBudget& budget = *w->budget;
  const auto now = std::chrono::steady_clock::now();
  if (!budget.exhausted() && !budget.keeps_moving(now)) return -1;
  set_wait(low, w, now);
  const ssize_t n = w->inner->driver->mailstream_write(w->inner, buffer, count);
  if (n > 0) budget.span_moved += static_cast<std::size_t>(n);
  if (n < 0) note_failure(w);
  return n;
}

int bounded_close(mailstream_low* low) {
  return mailstream_low_close(wrapped(low)->inner);
}

int bounded_get_fd(mailstream_low* low) {
  return mailstream_low_get_fd(wrapped(low)->inner);
}

void bounded_free(mailstream_low* low) {
  Wrapped* w = wrapped(low);
  mailstream_low_free(w->inner);
  delete w;
  low->data = nullptr;
  std::free(low);  // allocated by mailstream_low_new
}

void bounded_cancel(mailstream_low* low) {
  mailstream_low_cancel(wrapped(low)->inner);
}

struct mailstream_cancel* bounded_get_cancel(mailstream_low* low) {
  return mailstream_low_get_cancel(wrapped(low)->inner);
}

carray* bounded_certificate_chain(mailstream_low* low) {
  return mailstream_low_get_certificate_chain(wrapped(low)->inner);
}

int bounded_setup_idle(mailstream_low* low) {
  return mailstream_low_setup_idle(wrapped(low)->inner);
}

int bounded_unsetup_idle(mailstream_low* low) {
  return mailstream_low_unsetup_idle(wrapped(low)->inner);
}

int bounded_interrupt_idle(mailstream_low* low) {
  return mailstream_low_interrupt_idle(wrapped(low)->inner);
}

mailstream_low_driver bounded_driver = {
    bounded_read,       bounded_write,        bounded_close,          bounded_get_fd,
    bounded_free,       bounded_cancel,       bounded_get_cancel,     bounded_certificate_chain,
    bounded_setup_idle, bounded_unsetup_idle, bounded_interrupt_idle,
};

}  // namespace

void ReceiveBudget::start_command(ResponseSize size) {
  span_end = std::chrono::steady_clock::now() + limits.operation;
  span_moved = 0;
  transport_failure.reset();
  command_received = 0;
  command_max_bytes =
      size == ResponseSize::Messages ? limits.max_received_bytes : limits.max_command_bytes;
  counter.reset_counts();
}

bool ReceiveBudget::keeps_moving(std::chrono::steady_clock::time_point now) {
  if (limits.operation.count() <= 0) return true;
  while (now >= span_end) {
    if (span_moved < limits.min_bytes_per_operation()) {
      reached = BoundReached::CommandStalled;
      return false;
    }
    span_moved = 0;
    span_end += limits.operation;
  }
  return true;
}

std::chrono::steady_clock::duration ReceiveBudget::time_to_stall(
    std::chrono::steady_clock::time_point now) const {
  // With no more data the current span fails at its end, or the next one at its end when this
  // one has already carried enough.
  const auto fails_at =
      span_moved >= limits.min_bytes_per_operation() ? span_end + limits.operation : span_end;
  return fails_at - now;
}

std::shared_ptr<ReceiveBudget> bound_stream_reads(mailstream* stream, const ImapLimits& limits) {
  auto budget = std::make_shared<ReceiveBudget>();
  budget->limits = limits;
  budget->deadline = std::chrono::steady_clock::now() + limits.session;
  budget->start_command(ResponseSize::Short);
  mailstream_low* inner = mailstream_get_low(stream);
  auto* data = new Wrapped{inner, budget, false};
  mailstream_low* outer = mailstream_low_new(data, &bounded_driver);
  if (outer == nullptr) base::fatal("mailstream_low_new");
  mailstream_low_set_timeout(outer, mailstream_low_get_timeout(inner));
  mailstream_set_low(stream, outer);
  return budget;
}

}  // namespace mail::imap
