/*
 * Creates the test certificates on the first call by running make-certs.sh into a function-local
 * temporary directory, then returns the same paths on every later call; the files remain until
 * that directory is destroyed at process exit.
 */
#include "support/test_ca.hpp"

#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "support/temp_dir.hpp"

namespace test_support {

const TestCertificates& test_certificates() {
  static std::once_flag once;
  static TestCertificates certs;
  static TempDir dir;
  // call_once runs the script at most once even with concurrent callers; if it throws, the flag
  // stays unset and the next call tries again.
  std::call_once(once, [] {
    certs.dir = dir.path();
    const std::string script = (source_dir() / "tests/servers/make-certs.sh").string();
    const std::string command =
        "bash '" + script + "' '" + certs.dir.string() + "' >/dev/null 2>&1";
    // Any nonzero status, including bash failing to start, throws; the script's output is
    // discarded.
    if (std::system(command.c_str()) != 0) throw std::runtime_error("make-certs.sh failed");
    certs.ca_cert = certs.dir / "ca.crt";
    certs.server_cert = certs.dir / "server.crt";
    certs.server_key = certs.dir / "server.key";
    certs.rogue_cert = certs.dir / "rogue.crt";
    certs.rogue_key = certs.dir / "rogue.key";
  });
  return certs;
}

}  // namespace test_support
