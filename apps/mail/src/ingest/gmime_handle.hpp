#pragma once
// Ownership of GMime's reference-counted objects, and the one-time library start-up that every
// entry point of this module performs before touching GMime.
#include <gmime/gmime.h>

#include <memory>

namespace mail::ingest {

struct GObjectUnref {
  void operator()(void* object) const noexcept {
    if (object != nullptr) g_object_unref(object);
  }
};

// Owns one reference of a GObject.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Calls g_mime_init once per process; safe from any thread.
void ensure_gmime();

// The options every parse uses (see gmime_handle.cpp).
GMimeParserOptions* parser_options();

// A GMime parse of raw bytes: the message, or null when GMime rejects them.
GObjectPtr<GMimeMessage> gmime_parse(const char* data, std::size_t size);

}  // namespace mail::ingest
