#include "imap/bounded_stream.hpp"

#include <cstdlib>

#include "base/fatal.hpp"

namespace mail::imap {
namespace {

struct Wrapped {
  mailstream_low* inner;
  std::shared_ptr<ReceiveBudget> budget;
};

Wrapped* wrapped(mailstream_low* low) {
  return static_cast<Wrapped*>(low->data);
}

ssize_t bounded_read(mailstream_low* low, void* buffer, size_t count) {
  Wrapped* w = wrapped(low);
  ReceiveBudget& budget = *w->budget;
  if (std::chrono::steady_clock::now() >= budget.deadline) budget.over_time = true;
  if (budget.received >= budget.max_bytes) budget.over_bytes = true;
  if (budget.exhausted()) return -1;
  // libetpan sets the session's read timeout on the outer stream; the transport waits with it.
  if (low->timeout != 0) w->inner->timeout = low->timeout;
  const size_t room = budget.max_bytes - budget.received;
  const ssize_t n =
      w->inner->driver->mailstream_read(w->inner, buffer, count < room ? count : room);
  if (n > 0) budget.received += static_cast<std::size_t>(n);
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

std::shared_ptr<const ReceiveBudget> bound_stream_reads(mailstream* stream, std::size_t max_bytes,
                                                        std::chrono::seconds limit) {
  auto budget = std::make_shared<ReceiveBudget>();
  budget->max_bytes = max_bytes;
  budget->deadline = std::chrono::steady_clock::now() + limit;
  mailstream_low* inner = mailstream_get_low(stream);
  auto* data = new Wrapped{inner, budget};
  mailstream_low* outer = mailstream_low_new(data, &bounded_driver);
  if (outer == nullptr) base::fatal("mailstream_low_new");
  mailstream_low_set_timeout(outer, mailstream_low_get_timeout(inner));
  mailstream_set_low(stream, outer);
  return budget;
}

}  // namespace mail::imap
