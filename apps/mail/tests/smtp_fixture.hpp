#pragma once
// A loopback aiosmtpd for the window-level suites: STARTTLS with the per-run test CA, the user
// alice with the password "secret", and each accepted message kept as N.json (its envelope) and
// N.eml (its bytes), N counting from 1.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/atomic_file.hpp"
#include "support/server_process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"

namespace mail_test {

class Smtp {
 public:
  explicit Smtp(int lifetime_seconds = 240) {
    const auto& certs = test_support::test_certificates();
    process_ = std::make_unique<test_support::ServerProcess>(std::vector<std::string>{
        "/usr/bin/python3", (test_support::source_dir() / "tests/servers/smtp_server.py").string(),
        "--mode", "starttls", "--dir", records_.path().string(), "--cert",
        certs.server_cert.string(), "--key", certs.server_key.string(), "--user", "alice",
        "--password", "secret", "--lifetime", std::to_string(lifetime_seconds)});
  }
  int port() const { return process_->port(); }

  // The envelope and bytes of the n-th message, once its record is complete; none before.
  std::optional<std::pair<std::string, std::string>> message(int n) const {
    const auto base = records_.path() / std::to_string(n);
    if (!std::filesystem::exists(base.string() + ".json")) return std::nullopt;
    auto envelope = base::read_file(base.string() + ".json");
    auto bytes = base::read_file(base.string() + ".eml");
    if (!envelope || !bytes) return std::nullopt;
    return std::pair{std::move(*envelope), std::move(*bytes)};
  }

 private:
  test_support::TempDir records_;
  std::unique_ptr<test_support::ServerProcess> process_;
};

}  // namespace mail_test
