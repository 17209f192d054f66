#include "net/curl_tls.hpp"

namespace zelk_net {
namespace {

// Where Debian keeps the system's trusted certificates one per file; loading it keeps the system
// trust when an extra CA file takes libcurl's single CA-file slot.
constexpr const char* kSystemCertificateDir = "/etc/ssl/certs";

}  // namespace

void apply_tls_verification(CURL* handle, const TlsConfig& tls) {
  // TLS 1.0 and 1.1 are refused on every connection that carries credentials or mail.
  curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  const auto environment_file = environment_trust_file();
  if (!tls.extra_ca_file.empty()) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, tls.extra_ca_file.c_str());
    curl_easy_setopt(handle, CURLOPT_CAPATH,
                     tls.use_system_trust && !environment_file ? kSystemCertificateDir : nullptr);
  } else if (tls.use_system_trust && environment_file) {
    // SSL_CERT_FILE takes the system trust's place (libcurl copies the text).
    curl_easy_setopt(handle, CURLOPT_CAINFO, environment_file->c_str());
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
  }
}

}  // namespace zelk_net
