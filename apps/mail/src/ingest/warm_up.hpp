#pragma once
// The parser's one-time start-up, done ahead of the first refresh of a process.

namespace mail::ingest {

// Starts GMime and loads the tables its first header decoding, charset conversion and HTML
// reading need, so that the first refresh does not wait for them. Callable from any thread.
void warm_up_parser();

}  // namespace mail::ingest
