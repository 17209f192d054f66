/*
 * Runs libcurl's global setup once however many threads call it, calling base::fatal if it fails.
 */
#include "net/curl_global.hpp"

#include <curl/curl.h>

#include <mutex>

#include "base/fatal.hpp"

namespace zelk_net {

void ensure_curl_initialized() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) base::fatal("libcurl setup failed");
  });
}

}  // namespace zelk_net
