#include "outgoing/gmime_handle.hpp"

#include "ingest/gmime_handle.hpp"

namespace mail::outgoing {

// g_mime_init counts its calls without a lock and returns at once to a second caller, even while
// the first is still setting up: the whole process has to go through one once-flag.
void ensure_gmime_ready() {
  ingest::ensure_gmime();
}

}  // namespace mail::outgoing
