#include "doc/seed_backlog.hpp"

#include <algorithm>

#include "doc/store_bridge.hpp"

namespace mail::doc {

namespace {

// A seeded message's entry under "messages" and its entry under "flags".
constexpr std::size_t kObjectsPerMessage = 2;

}  // namespace

void SeedBacklog::start(Document& doc, const MailStore& store) {
  // Counted as if every message were new: one the document holds already only leaves room unused.
  doc.reserve_objects(kObjectsPerMessage * store.size());
  waiting_ = store.size() > 0;
  next_ = 0;
  revision_ = store.revision();
}

bool SeedBacklog::step(Document& doc, const MailStore& store, const base::TimeBudget& budget,
                       std::size_t at_least) {
  if (!waiting_) return false;
  if (store.revision() != revision_) {
    // A removal ahead of the position moves the messages after it one place back: stepping back
    // once per change never skips one. A store that cannot tell (another account's, or too many
    // changes) is walked again from its start.
    const auto changed = store.changed_since(revision_);
    next_ = changed ? next_ - std::min(next_, changed->size()) : 0;
  }
  const std::vector<base::Uuid>& order = store.order();
  const std::size_t least = std::min(order.size(), next_ + at_least);
  while (next_ < order.size() && (next_ < least || !budget.is_spent())) {
    if (const MailMessage* message = store.get(order[next_])) seed_message_flags(doc, *message);
    ++next_;
  }
  revision_ = store.revision();
  waiting_ = next_ < order.size();
  return waiting_;
}

void SeedBacklog::seed_now(Document& doc, const MailStore& store, const base::Uuid& id) const {
  if (!waiting_) return;
  if (const MailMessage* message = store.get(id)) seed_message_flags(doc, *message);
}

}  // namespace mail::doc
