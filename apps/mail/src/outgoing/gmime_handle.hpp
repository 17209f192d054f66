#pragma once
// GMime start-up for building messages, and adoption of the references GMime hands over.
#include "base/gobject_handle.hpp"

namespace mail::outgoing {

// Takes over a reference the caller already holds (the result of a *_new function).
template <typename T>
base::GObjectPtr<T> adopt(T* object) {
  return base::GObjectPtr<T>(object);
}

// GMime keeps process-wide tables; the first call sets them up, later calls do nothing. Shared
// with ingestion, so that the two never set GMime up at the same time.
void ensure_gmime_ready();

}  // namespace mail::outgoing
