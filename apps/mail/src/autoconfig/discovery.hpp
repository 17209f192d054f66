#pragma once
// Asking the network for an address's servers: autoconfiguration documents, then the built-in
// guesses, then the domain's MX records through DNS-over-HTTPS matched against the known
// providers. Sources are asked one after another, all of them inside one time budget; every
// failing source is skipped and the run may end with nothing. Runs on the
// "mail-provider-discovery" thread, never on the interface thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "autoconfig/discovered_settings.hpp"
#include "base/bounded_run.hpp"
#include "base/channel.hpp"
#include "net/tls_config.hpp"

namespace mail::autoconfig {

struct DiscoveryOptions {
  zelk_net::TlsConfig tls;  // system trust by default; tests add their CA and loopback map
  std::chrono::milliseconds budget{std::chrono::seconds(30)};
  std::chrono::milliseconds cancel_poll{std::chrono::milliseconds(50)};
  // The clock the budget and the cancel poll are read from; tests move their own.
  base::SteadyNow now = base::steady_now;
  // The public autoconfiguration database, as an https origin; none is configured by default.
  std::string autoconfig_database;
  // Tests only: the port every request goes to in place of https' own.
  std::optional<std::uint16_t> https_port;
};

inline constexpr std::string_view kDiscoveryUserAgent = "Zelk Mail";
inline constexpr std::size_t kMaxDiscoveryAnswerBytes = 1024 * 1024;

using DiscoveryResult = std::optional<DiscoveredSettings>;

// The sources in order on the calling thread; gives up between and inside requests once
// `abandoned` is set or `deadline` has passed.
DiscoveryResult discover_provider(std::string_view email, const DiscoveryOptions& options,
                                  std::chrono::steady_clock::time_point deadline,
                                  const std::atomic<bool>& abandoned);

// `discover_provider` under the budget, reading `cancel` every poll; running out of time or
// being cancelled gives nothing at once.
DiscoveryResult discover_with_timeout(std::string email, const std::atomic<bool>& cancel,
                                      const DiscoveryOptions& options);

// Nothing for an address without "@"; else `discover_with_timeout`.
DiscoveryResult discover_provider_settings(std::string_view email, const std::atomic<bool>& cancel,
                                           const DiscoveryOptions& options = {});

// The thread body: discover, send the one result (a receiver that is gone is ignored), end.
void discovery_worker_main(std::string email, std::shared_ptr<const std::atomic<bool>> cancel,
                           base::Sender<DiscoveryResult> result, DiscoveryOptions options);

}  // namespace mail::autoconfig
