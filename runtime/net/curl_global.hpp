#pragma once
// libcurl's process-wide setup is not thread-safe and must run once before any handle exists;
// every user of libcurl in the program (HTTP, SMTP) calls this first.

namespace zelk_net {

void ensure_curl_initialized();

}  // namespace zelk_net
