#pragma once
// Seeding the messages that were loaded before the first frame, as much per frame as the frame's
// budget allows, so that no frame pays for the whole mailbox. A message the batches have not
// reached yet is seeded from the store at once before anything changes it or its entries (an
// action, a synchronization), so the document ends as it would had every message been seeded on the
// first frame. Seeding a message twice writes nothing the second time. UI thread only.
#include <cstddef>
#include <cstdint>

#include "base/time_budget.hpp"
#include "base/uuid.hpp"
#include "doc/document_access.hpp"
#include "state/store.hpp"

namespace mail::doc {

class SeedBacklog {
 public:
  // What the first frame seeds whatever its budget: a small mailbox is whole from the first frame
  // on, and a large one costs that frame a few milliseconds at most.
  static constexpr std::size_t kFirstFrame = 128;

  // Takes the store's messages as they are now as waiting; nothing is read yet. The document is
  // given room for what seeding them all adds, so that no step pays for growing it at once.
  void start(Document& doc, const MailStore& store);
  // Seeds `at_least` of the waiting messages in the store's order, then one more each time
  // `budget` is not spent yet; gives whether any still wait.
  bool step(Document& doc, const MailStore& store, const base::TimeBudget& budget,
            std::size_t at_least = 1);
  // Seeds the message from the store now when it may still be waiting.
  void seed_now(Document& doc, const MailStore& store, const base::Uuid& id) const;
  bool waiting() const { return waiting_; }

 private:
  bool waiting_ = false;
  std::size_t next_ = 0;        // in the store's order
  std::uint64_t revision_ = 0;  // the store's revision `next_` was taken at
};

}  // namespace mail::doc
