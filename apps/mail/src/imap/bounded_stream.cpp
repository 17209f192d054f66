#include "imap/bounded_stream.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "base/fatal.hpp"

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

ssize_t bounded_read(mailstream_low* low, void* buffer, size_t count) {
  Wrapped* w = wrapped(low);
  ReceiveBudget& budget = *w->budget;
  if (budget.exhausted()) return -1;
  if (std::chrono::steady_clock::now() >= budget.deadline)
    budget.reached = BoundReached::SessionTime;
  else if (budget.received >= budget.limits.max_received_bytes)
    budget.reached = BoundReached::SessionBytes;
  else if (budget.command_received >= budget.command_max_bytes)
    budget.reached = BoundReached::CommandBytes;
  if (budget.exhausted()) return -1;
  // libetpan sets the session's read timeout on the outer stream; the transport waits with it.
  if (low->timeout != 0) w->inner->timeout = low->timeout;
  const size_t room = std::min(budget.limits.max_received_bytes - budget.received,
                               budget.command_max_bytes - budget.command_received);
  // libetpan reads a literal in a loop that takes an end of stream for "nothing yet" and asks
  // again for ever: the end is said once, then every later read fails.
  if (w->ended) return -1;
  const ssize_t n =
      w->inner->driver->mailstream_read(w->inner, buffer, count < room ? count : room);
  if (n == 0) w->ended = true;
  if (n <= 0) return n;
  budget.received += static_cast<std::size_t>(n);
  budget.command_received += static_cast<std::size_t>(n);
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
  if (low->timeout != 0) w->inner->timeout = low->timeout;
  return w->inner->driver->mailstream_write(w->inner, buffer, count);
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
  command_received = 0;
  command_max_bytes =
      size == ResponseSize::Messages ? limits.max_received_bytes : limits.max_command_bytes;
  counter.reset_counts();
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
