#pragma once
// How a verification reaches the servers and how long it may take. Production keeps the
// defaults; tests trust their own CA, map names to loopback and shorten the limits.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/bounded_run.hpp"
#include "net/tls_config.hpp"

namespace mail::validate {

struct VerificationOptions {
  zelk_net::TlsConfig tls;
  // The configuration root whose vault holds OAuth tokens; none means the desktop's own.
  std::optional<std::filesystem::path> vault_root;
  // Each of the two checks (IMAP, then SMTP) has this long.
  std::chrono::milliseconds check_limit{std::chrono::seconds(30)};
  std::chrono::milliseconds cancel_poll{std::chrono::milliseconds(50)};
  // The clock the check limit and the cancel poll are read from; tests move their own.
  base::SteadyNow now = base::steady_now;
  // Tests only: the port the SMTP check connects to; the TLS mode still follows the account's.
  std::optional<std::uint16_t> smtp_connect_port;

  // The transport's own time limits inside a check: a second past the check's, so that running
  // out of time always ends as the check's timeout and the abandoned I/O still stops soon after.
  std::chrono::milliseconds transport_limit() const {
    return check_limit + std::chrono::seconds(1);
  }
};

}  // namespace mail::validate
