#pragma once
// The per-run throwaway certificate authority of the TLS tests: a CA, a server certificate for
// localhost and 127.0.0.1 signed by it, and an unrelated self-signed certificate for the
// "wrong CA" cases. Made once per test process with openssl (tests/servers/make-certs.sh).
#include <filesystem>

namespace test_support {

struct TestCertificates {
  std::filesystem::path dir;
  std::filesystem::path ca_cert;      // trust this one
  std::filesystem::path server_cert;  // CN localhost, SAN DNS:localhost, IP:127.0.0.1
  std::filesystem::path server_key;
  std::filesystem::path rogue_cert;  // self-signed, same names, trusted by nobody
  std::filesystem::path rogue_key;
};

const TestCertificates& test_certificates();

}  // namespace test_support
