/*
 * Tests verify_peer_chain and TlsConfig::connect_address directly, with no network: the test
 * certificates are converted from PEM to DER with GnuTLS and passed as chains. Cases cover which
 * CA is trusted, host matching by DNS name and IP address, the split between WrongHost and
 * Untrusted refusals, reloading of a CA file replaced in place, one trust shared by many threads,
 * and the host map.
 */
#include "net/tls_config.hpp"

#include <gnutls/x509.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/test_ca.hpp"

namespace {

// Converts the first certificate in a PEM file to DER, the form verify_peer_chain takes; a failed
// import or export is recorded with EXPECT and the function still returns what it got.
std::string pem_to_der(const std::filesystem::path& pem_file) {
  std::ifstream in(pem_file);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string pem = buffer.str();
  gnutls_x509_crt_t crt = nullptr;
  gnutls_x509_crt_init(&crt);
  // pem must outlive the import, since datum only points into its bytes.
  gnutls_datum_t datum{reinterpret_cast<unsigned char*>(const_cast<char*>(pem.data())),
                       static_cast<unsigned>(pem.size())};
  EXPECT_EQ(gnutls_x509_crt_import(crt, &datum, GNUTLS_X509_FMT_PEM), 0);
  gnutls_datum_t der{};
  EXPECT_EQ(gnutls_x509_crt_export2(crt, GNUTLS_X509_FMT_DER, &der), 0);
  std::string out(reinterpret_cast<const char*>(der.data), der.size);
  // export2 allocates the DER buffer with the GnuTLS allocator, so it is copied into out and then
  // freed with gnutls_free.
  gnutls_free(der.data);
  gnutls_x509_crt_deinit(crt);
  return out;
}

TEST(VerifyPeerChain, TrustsOnlyTheConfiguredCaAndTheRightName) {
  const auto& certs = test_support::test_certificates();
  const std::string server = pem_to_der(certs.server_cert);
  const std::string rogue = pem_to_der(certs.rogue_cert);
  zelk_net::TlsConfig with_ca;
  with_ca.extra_ca_file = certs.ca_cert;
  // Carries no extra CA file, so only the default trust decides.
  const zelk_net::TlsConfig system_only;

  struct Case {
    const char* name;
    std::vector<std::string> chain;
    const char* host;
    const zelk_net::TlsConfig* config;
    bool accepted;
  };
  const Case cases[] = {
      {"signed by the extra CA, DNS name", {server}, "localhost", &with_ca, true},
      {"signed by the extra CA, IP address", {server}, "127.0.0.1", &with_ca, true},
      {"host name is compared case-insensitively", {server}, "LocalHost", &with_ca, true},
      {"name the certificate does not carry", {server}, "mail.example.org", &with_ca, false},
      {"IP address the certificate does not carry", {server}, "127.0.0.2", &with_ca, false},
      {"system trust alone does not know the test CA", {server}, "localhost", &system_only, false},
      {"self-signed certificate of another issuer", {rogue}, "localhost", &with_ca, false},
      {"empty chain", {}, "localhost", &with_ca, false},
      {"bytes that are no certificate",
       {std::string("\x30\x03\x02\x01\x00", 5)},
       "localhost",
       &with_ca,
       false},
      {"empty host", {server}, "", &with_ca, false},
  };
  for (const Case& c : cases) {
    const auto result = zelk_net::verify_peer_chain(c.chain, c.host, *c.config);
    EXPECT_EQ(result.has_value(), c.accepted)
        << c.name << ": " << (result ? std::string("accepted") : result.error().detail);
  }
  // Only a chain trusted in every other respect is refused for its name alone.
  using Reason = zelk_net::PeerRefusal::Reason;
  EXPECT_EQ(zelk_net::verify_peer_chain(std::span(&server, 1), "mail.example.org", with_ca)
                .error()
                .reason,
            Reason::WrongHost);
  // The rogue chain with a wrong name must still report Untrusted: when the status holds marks
  // beyond the two name marks, trust failure wins over the name.
  EXPECT_EQ(
      zelk_net::verify_peer_chain(std::span(&rogue, 1), "mail.example.org", with_ca).error().reason,
      Reason::Untrusted);
  EXPECT_EQ(
      zelk_net::verify_peer_chain(std::span(&server, 1), "localhost", system_only).error().reason,
      Reason::Untrusted);
}

TEST(VerifyPeerChain, MissingCaFileIsAnError) {
  zelk_net::TlsConfig config;
  // Loading the trust fails, and verify_peer_chain returns that load error as the refusal's
  // detail, which names the CA file.
  config.extra_ca_file = "/nonexistent/ca.pem";
  const std::string server = pem_to_der(test_support::test_certificates().server_cert);
  const auto result = zelk_net::verify_peer_chain(std::span(&server, 1), "localhost", config);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().detail.find("CA file"), std::string::npos);
}

// The trust is kept per process; a CA file replaced in place must not keep its old verdicts.
TEST(VerifyPeerChain, CaFileReplacedInPlaceIsReadAgain) {
  const auto& certs = test_support::test_certificates();
  const std::string server = pem_to_der(certs.server_cert);
  // A directory per random seed and thread, so parallel runs of this test never share one CA file.
  const auto dir =
      std::filesystem::temp_directory_path() /
      ("tls-config-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
       "-" + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())));
  std::filesystem::create_directories(dir);
  const auto ca = dir / "ca.pem";
  std::filesystem::copy_file(certs.ca_cert, ca, std::filesystem::copy_options::overwrite_existing);
  zelk_net::TlsConfig config;
  // System trust is off, so the verdict rests on this file alone; the second call is answered from
  // the cached list.
  config.use_system_trust = false;
  config.extra_ca_file = ca;
  EXPECT_TRUE(zelk_net::verify_peer_chain(std::span(&server, 1), "localhost", config));
  EXPECT_TRUE(zelk_net::verify_peer_chain(std::span(&server, 1), "localhost", config));

  // A rewrite can fall within the file system's time resolution and may keep the size, so the time
  // is pushed one second on to force a new cache key.
  const auto before = std::filesystem::last_write_time(ca);
  std::filesystem::copy_file(certs.rogue_cert, ca,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::last_write_time(ca, before + std::chrono::seconds(1));
  // The new key loads a list holding only the rogue certificate, which did not sign the server's,
  // so the chain is refused.
  EXPECT_FALSE(zelk_net::verify_peer_chain(std::span(&server, 1), "localhost", config));
  std::filesystem::remove_all(dir);
}

// Engine, verification and discovery threads check chains at the same time.
TEST(VerifyPeerChain, ConcurrentChecksShareTheTrust) {
  const auto& certs = test_support::test_certificates();
  const std::string server = pem_to_der(certs.server_cert);
  const std::string rogue = pem_to_der(certs.rogue_cert);
  zelk_net::TlsConfig config;
  config.extra_ca_file = certs.ca_cert;
  std::atomic<int> wrong = 0;
  std::vector<std::thread> threads;
  // 8 threads × 20 rounds × 2 checks give 320 verifications against one cached list; any wrong
  // verdict is counted atomically.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        if (!zelk_net::verify_peer_chain(std::span(&server, 1), "localhost", config)) ++wrong;
        if (zelk_net::verify_peer_chain(std::span(&rogue, 1), "localhost", config)) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

// An empty map passes any host through unchanged; a filled map looks up the lowercased name, so
// MOCK.Test matches, and refuses anything unlisted, even the mapped address itself.
TEST(TlsConfigHostMap, EmptyMapResolvesNormallyAndAFilledMapRefusesStrangers) {
  zelk_net::TlsConfig open;
  EXPECT_EQ(open.connect_address("imap.example.org").value(), "imap.example.org");

  zelk_net::TlsConfig mapped;
  mapped.host_map["mock.test"] = "127.0.0.1";
  EXPECT_EQ(mapped.connect_address("mock.test").value(), "127.0.0.1");
  EXPECT_EQ(mapped.connect_address("MOCK.Test").value(), "127.0.0.1");
  EXPECT_FALSE(mapped.connect_address("other.test"));
  EXPECT_FALSE(mapped.connect_address("127.0.0.1"));
}

}  // namespace
