#include "net/tls_config.hpp"

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/c_handle.hpp"

namespace zelk_net {
namespace {

// gnutls_free is a variable holding the allocator's free, not a function an owner can name.
void free_with_gnutls(void* p) {
  gnutls_free(p);
}

// A chain longer than this is no server's honest answer.
constexpr std::size_t kMaxChainLength = 16;

// The list owns the certificates added to it, so they go with it.
void deinit_trust_list(gnutls_x509_trust_list_t list) {
  gnutls_x509_trust_list_deinit(list, 1);
}

using TrustList = base::CHandle<gnutls_x509_trust_list_st, deinit_trust_list>;
using Certificate = base::CHandle<gnutls_x509_crt_int, gnutls_x509_crt_deinit>;

std::expected<TrustList, std::string> load_trust(const TlsConfig& config) {
  gnutls_x509_trust_list_t raw = nullptr;
  if (gnutls_x509_trust_list_init(&raw, 0) < 0) return std::unexpected("TLS trust setup failed");
  TrustList list(raw);
  if (config.use_system_trust) {
    if (const auto file = environment_trust_file()) {
      if (gnutls_x509_trust_list_add_trust_file(raw, file->c_str(), nullptr, GNUTLS_X509_FMT_PEM, 0,
                                                0) <= 0) {
        return std::unexpected(fmt::format("could not load SSL_CERT_FILE {}", file->string()));
      }
    } else if (gnutls_x509_trust_list_add_system_trust(raw, 0, 0) < 0) {
      return std::unexpected("could not load the system trust store");
    }
  }
  if (!config.extra_ca_file.empty()) {
    const int added = gnutls_x509_trust_list_add_trust_file(raw, config.extra_ca_file.c_str(),
                                                            nullptr, GNUTLS_X509_FMT_PEM, 0, 0);
    if (added <= 0) {
      return std::unexpected(
          fmt::format("could not load CA file {}", config.extra_ca_file.string()));
    }
  }
  return list;
}

// What a loaded trust list was built from. A file's size and time are part of it, so a CA file
// replaced in place (a test fixture making a fresh CA, a system update) is read again.
struct TrustKey {
  bool system = false;
  std::string environment_file;
  std::string extra_file;
  std::uintmax_t extra_size = 0;
  std::filesystem::file_time_type extra_time{};
  auto operator<=>(const TrustKey&) const = default;
};

TrustKey trust_key(const TlsConfig& config) {
  TrustKey key;
  key.system = config.use_system_trust;
  if (key.system) {
    if (const auto file = environment_trust_file()) key.environment_file = file->string();
  }
  if (!config.extra_ca_file.empty()) {
    key.extra_file = config.extra_ca_file.string();
    std::error_code ignored;
    key.extra_size = std::filesystem::file_size(config.extra_ca_file, ignored);
    key.extra_time = std::filesystem::last_write_time(config.extra_ca_file, ignored);
  }
  return key;
}

// Reading the system store costs milliseconds, once per connection without this. The engine,
// verification and discovery threads share it; a list is never changed after it is stored, and
// GnuTLS verifies against one list from several threads at once.
class TrustCache {
 public:
  std::expected<std::shared_ptr<const TrustList>, std::string> get(const TlsConfig& config) {
    const TrustKey key = trust_key(config);
    {
      const std::lock_guard lock(mutex_);
      if (const auto found = lists_.find(key); found != lists_.end()) return found->second;
    }
    // Loaded outside the lock so that one slow store does not hold up a cached one; two threads
    // racing on the same key both load, and the first stored wins.
    auto loaded = load_trust(config);
    if (!loaded) return std::unexpected(loaded.error());
    auto shared = std::make_shared<const TrustList>(std::move(*loaded));
    const std::lock_guard lock(mutex_);
    // Each test run's CA is a new key; a bound keeps a long test process from collecting them.
    if (lists_.size() >= kMaxLists) lists_.clear();
    return lists_.try_emplace(key, std::move(shared)).first->second;
  }

 private:
  static constexpr std::size_t kMaxLists = 32;
  std::mutex mutex_;
  std::map<TrustKey, std::shared_ptr<const TrustList>> lists_;
};

TrustCache& trust_cache() {
  // Never destroyed: a detached worker may still be verifying, or warming the cache, while the
  // process exits, and must not find it torn down.
  union Kept {
    Kept() : cache() {}
    ~Kept() {}
    TrustCache cache;
  };
  static Kept kept;
  return kept.cache;
}

std::string describe_status(unsigned status) {
  gnutls_datum_t text{};
  if (gnutls_certificate_verification_status_print(status, GNUTLS_CRT_X509, &text, 0) < 0) {
    return "certificate not trusted";
  }
  const base::CHandle<unsigned char, free_with_gnutls> owned(text.data);
  return std::string(reinterpret_cast<const char*>(owned.get()), text.size);
}

}  // namespace

std::optional<std::filesystem::path> environment_trust_file() {
  const char* file = std::getenv("SSL_CERT_FILE");
  if (file == nullptr || *file == '\0') return std::nullopt;
  return std::filesystem::path(file);
}

std::expected<std::string, std::string> TlsConfig::connect_address(std::string_view host) const {
  if (host_map.empty()) return std::string(host);
  const auto found = host_map.find(base::ascii::to_lower(host));
  if (found == host_map.end()) {
    return std::unexpected(fmt::format("host not reachable in this configuration: {}", host));
  }
  return found->second;
}

void preload_trust(const TlsConfig& config) {
  (void)trust_cache().get(config);
}

std::expected<void, PeerRefusal> verify_peer_chain(std::span<const std::string> der_certificates,
                                                   std::string_view host, const TlsConfig& config) {
  const auto untrusted = [](std::string detail) {
    return std::unexpected(PeerRefusal{PeerRefusal::Reason::Untrusted, std::move(detail)});
  };
  if (der_certificates.empty()) return untrusted("server sent no certificate");
  if (der_certificates.size() > kMaxChainLength) {
    return untrusted("server certificate chain is too long");
  }
  if (host.empty() || host.find('\0') != std::string_view::npos) {
    return untrusted("invalid host name for certificate check");
  }
  const auto trust = trust_cache().get(config);
  if (!trust) return untrusted(trust.error());

  std::vector<Certificate> owned;
  std::vector<gnutls_x509_crt_t> chain;
  for (const std::string& der : der_certificates) {
    gnutls_x509_crt_t raw = nullptr;
    if (gnutls_x509_crt_init(&raw) < 0) return untrusted("TLS certificate setup failed");
    owned.emplace_back(raw);
    gnutls_datum_t datum{reinterpret_cast<unsigned char*>(const_cast<char*>(der.data())),
                         static_cast<unsigned>(der.size())};
    if (gnutls_x509_crt_import(raw, &datum, GNUTLS_X509_FMT_DER) < 0) {
      return untrusted("server sent an unreadable certificate");
    }
    chain.push_back(raw);
  }

  const std::string host_text(host);
  gnutls_typed_vdata_st checks[2] = {};
  checks[0].type = GNUTLS_DT_DNS_HOSTNAME;
  checks[0].data = reinterpret_cast<unsigned char*>(const_cast<char*>(host_text.c_str()));
  checks[0].size = 0;
  checks[1].type = GNUTLS_DT_KEY_PURPOSE_OID;
  checks[1].data = reinterpret_cast<unsigned char*>(const_cast<char*>(GNUTLS_KP_TLS_WWW_SERVER));
  checks[1].size = 0;

  unsigned status = 0;
  const int rc = gnutls_x509_trust_list_verify_crt2((*trust)->get(), chain.data(),
                                                    static_cast<unsigned>(chain.size()), checks, 2,
                                                    0, &status, nullptr);
  if (rc < 0) return untrusted(fmt::format("certificate check failed: {}", gnutls_strerror(rc)));
  if (status != 0) {
    // A chain that is trusted in every other respect carries only these two marks.
    constexpr unsigned kNameMarks = GNUTLS_CERT_INVALID | GNUTLS_CERT_UNEXPECTED_OWNER;
    const bool only_the_name =
        (status & ~kNameMarks) == 0 && (status & GNUTLS_CERT_UNEXPECTED_OWNER) != 0;
    return std::unexpected(
        PeerRefusal{only_the_name ? PeerRefusal::Reason::WrongHost : PeerRefusal::Reason::Untrusted,
                    fmt::format("server certificate refused: {}", describe_status(status))});
  }
  return {};
}

}  // namespace zelk_net
