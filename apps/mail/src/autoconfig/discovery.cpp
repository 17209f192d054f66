/*
 * Runs provider discovery for one address. discover_provider asks the autoconfiguration URLs, then
 * the offline guesses, then the DNS-over-HTTPS MX queries, and stops at the first source that
 * yields settings. Every request goes through fetch, which gives each GET only the time left
 * before one shared deadline and passes the abandoned flag to the client. discover_with_timeout
 * fixes that deadline from the budget and runs discover_provider through base::run_bounded; the
 * result counts only when that run finished. discovery_worker_main is the thread body that sends
 * the one result.
 */
#include "autoconfig/discovery.hpp"

#include <fmt/format.h>

#include <span>
#include <vector>

#include "autoconfig/ascii_text.hpp"
#include "autoconfig/autoconfig_xml.hpp"
#include "autoconfig/discovery_sources.hpp"
#include "autoconfig/mx_answers.hpp"
#include "autoconfig/provider_presets.hpp"
#include "base/bounded_run.hpp"
#include "base/log.hpp"
#include "net/http_client.hpp"

namespace mail::autoconfig {
namespace {

using Clock = std::chrono::steady_clock;

// "https://host/path" -> "https://host:port/path"; the URLs are ours, so the host always ends at
// the first "/" after the scheme.
std::string with_port(const std::string& url, std::optional<std::uint16_t> port) {
  // Without a test port the URL is returned unchanged, so normal requests use https' own port.
  if (!port) return url;
  constexpr std::string_view kScheme = "https://";
  const std::size_t host_end = url.find('/', kScheme.size());
  return fmt::format("{}:{}{}", url.substr(0, host_end), *port, url.substr(host_end));
}

// Any status outside 200 to 299, 3xx included, makes fetch return nothing.
bool is_success(long status) {
  return status >= 200 && status <= 299;
}

// One GET inside what is left of the budget; nothing on any failure.
std::optional<std::string> fetch(const std::string& url, const DiscoveryOptions& options,
                                 Clock::time_point deadline, const std::atomic<bool>& abandoned,
                                 std::span<const zelk_net::http::Header> headers = {}) {
  // Checked before a client is built, so an abandoned run makes no further requests.
  if (abandoned.load()) return std::nullopt;
  // The remaining time is measured per request, so later sources get only what earlier ones left.
  // At or past the deadline the source is skipped without a request.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left <= std::chrono::milliseconds::zero()) return std::nullopt;

  zelk_net::http::ClientOptions client_options;
  client_options.tls = options.tls;
  client_options.total_timeout = left;
  // The client's default connect timeout is kept unless less time than that is left.
  client_options.connect_timeout = std::min(left, client_options.connect_timeout);
  client_options.user_agent = std::string(kDiscoveryUserAgent);
  client_options.max_body_bytes = kMaxDiscoveryAnswerBytes;
  // The client reads the same abandoned flag, so a cancel can also stop a GET that is already
  // running.
  client_options.cancel = &abandoned;
  auto client = zelk_net::http::BlockingClient::build(std::move(client_options));
  if (!client) return std::nullopt;

  auto response = client->get(with_port(url, options.https_port), headers);
  if (!response) {
    base::log::debug("mail::engine", "discovery source skipped", {{"error", response.error()}});
    return std::nullopt;
  }
  if (!is_success(response->status)) {
    base::log::debug("mail::engine", "discovery source skipped",
                     {{"status", std::to_string(response->status)}});
    return std::nullopt;
  }
  return std::move(response->body);
}

}  // namespace

// An answer ends the search only when it parses. A fetched document that does not parse moves on
// to the next URL.
DiscoveryResult discover_provider(std::string_view email, const DiscoveryOptions& options,
                                  Clock::time_point deadline, const std::atomic<bool>& abandoned) {
  const auto domain = domain_of(email);
  if (!domain) return std::nullopt;

  for (const std::string& url :
       autoconfig_candidate_urls(*domain, email, options.autoconfig_database)) {
    const auto body = fetch(url, options, deadline, abandoned);
    if (!body) continue;
    if (auto settings = parse_autoconfig_xml(*body)) return settings;
  }
  // The offline guess comes after the autoconfiguration documents, so a domain's own document wins
  // over the built-in tables. It comes before DNS, so a domain found in the tables costs no MX
  // query.
  if (auto guess = guess_servers_for_domain(*domain)) return guess;
  const zelk_net::http::Header accept_json[] = {
      {std::string(kDohAcceptHeader), std::string(kDohJsonMediaType)}};
  for (const std::string& url : doh_mx_query_urls(*domain)) {
    const auto body = fetch(url, options, deadline, abandoned, accept_json);
    if (!body) continue;
    const std::vector<MxCandidate> candidates = parse_doh_mx_answers(*body);
    // An answer whose MX hosts are all unrecognised falls through to the next resolver.
    if (const auto provider = pick_provider_from_mx(candidates)) {
      return provider_preset_servers(*provider);
    }
  }
  return std::nullopt;
}

DiscoveryResult discover_with_timeout(std::string email, const std::atomic<bool>& cancel,
                                      const DiscoveryOptions& options) {
  // The deadline for the fetches is fixed once here, before the run starts. Every source inside
  // measures its remaining time against it.
  const auto deadline = Clock::now() + options.budget;
  auto run = base::run_bounded<DiscoveryResult>(
      "mail-discovery-io",
      [email = std::move(email), options, deadline](const std::atomic<bool>& abandoned) {
        return discover_provider(email, options, deadline, abandoned);
      },
      options.budget, cancel, options.cancel_poll, options.now);
  // A timed-out or cancelled run yields nothing, whatever the worker might still find.
  if (run.end != base::RunEnd::finished) return std::nullopt;
  return std::move(*run.value);
}

DiscoveryResult discover_provider_settings(std::string_view email, const std::atomic<bool>& cancel,
                                           const DiscoveryOptions& options) {
  // Checked here as well, so an address without a domain returns at once without starting a
  // bounded run.
  if (!domain_of(email)) return std::nullopt;
  return discover_with_timeout(std::string(email), cancel, options);
}

void discovery_worker_main(std::string email, std::shared_ptr<const std::atomic<bool>> cancel,
                           base::Sender<DiscoveryResult> result, DiscoveryOptions options) {
  // The flag must be non-null. The shared_ptr keeps it alive for the whole run, even after the
  // task that made it is dropped.
  result.send(discover_provider_settings(email, *cancel, options));
}

}  // namespace mail::autoconfig
