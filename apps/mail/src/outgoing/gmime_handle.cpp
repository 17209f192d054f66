#include "outgoing/gmime_handle.hpp"

#include <gmime/gmime.h>

#include <mutex>

namespace mail::outgoing {

void ensure_gmime_ready() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

}  // namespace mail::outgoing
