#pragma once
// Ownership of GMime and GLib objects: one reference, released when the handle goes.
#include <glib-object.h>

#include <memory>

namespace mail::outgoing {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

template <typename T>
using GObjectHandle = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already holds (the result of a *_new function).
template <typename T>
GObjectHandle<T> adopt(T* object) {
  return GObjectHandle<T>(object);
}

// GMime keeps process-wide tables; the first call sets them up, later calls do nothing. Shared
// with ingestion, so that the two never set GMime up at the same time.
void ensure_gmime_ready();

}  // namespace mail::outgoing
