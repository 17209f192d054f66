#pragma once
// Ownership of GMime's reference-counted objects, and the one-time library start-up that every
// entry point of this module performs before touching GMime.
#include <gmime/gmime.h>

#include <cstddef>

#include "base/gobject_handle.hpp"

namespace mail::ingest {

// Calls g_mime_init once per process; safe from any thread.
void ensure_gmime();

// The options every parse uses (see gmime_handle.cpp).
GMimeParserOptions* parser_options();

// A GMime parse of raw bytes: the message, or null when GMime rejects them.
base::GObjectPtr<GMimeMessage> gmime_parse(const char* data, std::size_t size);

}  // namespace mail::ingest
