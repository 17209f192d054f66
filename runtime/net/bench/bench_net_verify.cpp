// Cost of one chain check as a connection pays it: the trust store is loaded for every call.
#include <benchmark/benchmark.h>
#include <gnutls/x509.h>

#include <fstream>
#include <sstream>

#include "net/tls_config.hpp"

namespace {

// The first certificate of the system bundle, DER encoded: a real root, checked against a name
// it does not carry, so the whole path runs.
std::string first_system_certificate() {
  std::ifstream in("/etc/ssl/certs/ca-certificates.crt");
  std::stringstream text;
  text << in.rdbuf();
  const std::string pem = text.str();
  gnutls_x509_crt_t crt = nullptr;
  gnutls_x509_crt_init(&crt);
  gnutls_datum_t datum{reinterpret_cast<unsigned char*>(const_cast<char*>(pem.data())),
                       static_cast<unsigned>(pem.size())};
  std::string der;
  if (gnutls_x509_crt_import(crt, &datum, GNUTLS_X509_FMT_PEM) == 0) {
    gnutls_datum_t out{};
    if (gnutls_x509_crt_export2(crt, GNUTLS_X509_FMT_DER, &out) == 0) {
      der.assign(reinterpret_cast<const char*>(out.data), out.size);
      gnutls_free(out.data);
    }
  }
  gnutls_x509_crt_deinit(crt);
  return der;
}

void BM_VerifyPeerChainWithSystemTrust(benchmark::State& state) {
  const std::string der = first_system_certificate();
  const zelk_net::TlsConfig config;
  for (auto _ : state) {
    auto result = zelk_net::verify_peer_chain(std::span(&der, 1), "mail.example.org", config);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_VerifyPeerChainWithSystemTrust)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
