#pragma once
// How every TLS client of the program decides whom to trust, and where a host name leads.
// Production uses the system trust store and real name resolution. Tests add their per-run CA
// through `extra_ca_file` and send named hosts to a loopback server through `host_map`; once the
// map holds any entry, a host it does not name is refused instead of being resolved.
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelk_net {

// The PEM file named by SSL_CERT_FILE (the common convention); when set it is the system trust
// on every connection: IMAP, SMTP and every HTTPS call. None when unset or empty.
std::optional<std::filesystem::path> environment_trust_file();

struct TlsConfig {
  // The system's trusted certificates, or the file SSL_CERT_FILE names in their place.
  bool use_system_trust = true;
  // A PEM file of further trusted certificates; empty means none.
  std::filesystem::path extra_ca_file;
  // Lower-case host name -> loopback address (e.g. "127.0.0.1").
  std::map<std::string, std::string, std::less<>> host_map;

  // The address to connect to for `host`: the host itself when the map is empty, the mapped
  // address when the host is mapped, an error otherwise.
  std::expected<std::string, std::string> connect_address(std::string_view host) const;
};

// Why a peer's chain was refused: not trusted (or unreadable), or trusted but naming another
// host. `detail` is GnuTLS's description, for logs.
struct PeerRefusal {
  enum class Reason { Untrusted, WrongHost };
  Reason reason = Reason::Untrusted;
  std::string detail;
};

// Reads the trust store that `config` names into the cache the verification below keeps, ahead of
// the first connection that needs it. A store that cannot be read is left for that connection to
// report.
void preload_trust(const TlsConfig& config);

// Verifies a peer's certificate chain (leaf first, DER encoded) against the system trust store
// (when enabled) and the extra CA file, and checks that the leaf names `host` (a DNS name or an
// IP address). For connections whose library does not verify by itself, before any credential
// goes out.
std::expected<void, PeerRefusal> verify_peer_chain(std::span<const std::string> der_certificates,
                                                   std::string_view host, const TlsConfig& config);

}  // namespace zelk_net
