#pragma once
// The one way a libcurl handle of the program trusts a server: chain and host name verified
// against the trust that `TlsConfig` describes.
#include <curl/curl.h>

#include "net/tls_config.hpp"

namespace zelk_net {

// libcurl copies the paths, so `tls` need not outlive the call.
void apply_tls_verification(CURL* handle, const TlsConfig& tls);

}  // namespace zelk_net
