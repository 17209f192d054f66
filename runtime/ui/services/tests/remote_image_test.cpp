/*
 * Tests fetching remote images over HTTPS against a mock server that runs as a Python process,
 * with each route given as a JSON description of its reply. The server is started once for the
 * whole suite and is kept in a static pointer that every test shares. The options() helper trusts
 * the test CA, sends localhost to the loopback address and sets a timeout, and url() builds
 * addresses from the port the server reports. The tests cover where trust comes from, the size cap
 * and status handling, the time limit, and decoding in ImageStore.
 */
#include "ui/services/remote_image.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/codec.hpp"
#include "image_fixtures.hpp"
#include "support/server_process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"

namespace zelk_ui::images {
namespace {

using namespace std::chrono_literals;

class RemoteImageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto& certs = test_support::test_certificates();
    // The 8-by-8 picture is the one expected to decode; the 4097-by-1 picture is the one the store
    // test expects to be refused.
    const std::string png = testing::png_bytes(8, 8);
    const std::string huge = testing::png_bytes(4097, 1);
    std::vector<std::string> argv = {
        "/usr/bin/python3",
        (test_support::source_dir() / "tests/servers/https_mock.py").string(),
        "--cert",
        certs.server_cert.string(),
        "--key",
        certs.server_key.string(),
        "--lifetime",
        "120",
        "--route",
        R"(/exact={"kind":"oversize","size":2097152})",
        "--route",
        R"(/over={"kind":"oversize","size":2097153})",
        "--route",
        R"(/over-unannounced={"kind":"oversize","size":67108864,"content_length":false})",
        "--route",
        R"(/empty={"status":200,"body":""})",
        "--route",
        R"(/gone={"status":404,"body":"no such picture"})",
        "--route",
        R"(/error={"status":500,"body":"broken"})",
        "--route",
        R"(/stall={"kind":"stall","seconds":30})",
        "--route",
        R"(/to-http={"kind":"redirect","location":"http://localhost:1/exact"})",
        "--route",
        "/avatar.png=" + nlohmann::json{{"body_base64", base::base64_encode(png)}}.dump(),
        "--route",
        "/huge.png=" + nlohmann::json{{"body_base64", base::base64_encode(huge)}}.dump(),
    };
    // The process object is created here once for every test in the suite and is deleted in
    // TearDownTestSuite.
    server_ = new test_support::ServerProcess(std::move(argv));
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  static RemoteImageOptions options(std::chrono::milliseconds timeout = 8s) {
    RemoteImageOptions o;
    o.tls.extra_ca_file = test_support::test_certificates().ca_cert;
    o.tls.host_map["localhost"] = "127.0.0.1";
    o.timeout = timeout;
    return o;
  }
  static std::string url(std::string_view path) {
    // Ports come from the running server, so URLs are built per call rather than fixed.
    return "https://localhost:" + std::to_string(server_->port()) + std::string(path);
  }

  static test_support::ServerProcess* server_;
};

test_support::ServerProcess* RemoteImageTest::server_ = nullptr;

// SSL_CERT_FILE stands in for the system's trusted certificates: with it naming the test CA, a
// client without any CA of its own trusts the server; without it, the system trust refuses it.
TEST_F(RemoteImageTest, TheEnvironmentsTrustFileReplacesTheSystemTrust) {
  RemoteImageOptions o = options();
  // Without its own CA file, the client can trust the server only through the environment's trust
  // file.
  o.tls.extra_ca_file.clear();
  {
    test_support::ScopedEnv env{"SSL_CERT_FILE", test_support::test_certificates().ca_cert.c_str()};
    auto client = remote_image_client(o);
    ASSERT_TRUE(client) << client.error();
    EXPECT_TRUE(fetch_remote_image(*client, url("/avatar.png")));
  }
  // A null value unsets the variable for this scope, so only the system trust is left.
  test_support::ScopedEnv env{"SSL_CERT_FILE", nullptr};
  auto client = remote_image_client(o);
  ASSERT_TRUE(client) << client.error();
  EXPECT_FALSE(fetch_remote_image(*client, url("/avatar.png")));
}

TEST_F(RemoteImageTest, AcceptsOnlyNonEmptySuccessfulBodiesUpToTheCap) {
  auto client = remote_image_client(options());
  ASSERT_TRUE(client) << client.error();
  // A size of nullopt means the fetch is expected to fail.
  struct Case {
    const char* name;
    std::string url;
    std::optional<std::size_t> size;
  };
  // The cap is 2,097,152 bytes: /exact passes with exactly that many, and /over fails at
  // 2,097,153; the 64 MiB body with no Content-Length must also fail.
  const Case cases[] = {
      {"exactly 2,097,152 bytes", url("/exact"), 2'097'152},
      {"one byte more, announced", url("/over"), std::nullopt},
      {"64 MiB unannounced: reading stops at the cap", url("/over-unannounced"), std::nullopt},
      {"empty 200", url("/empty"), std::nullopt},
      {"404", url("/gone"), std::nullopt},
      {"500", url("/error"), std::nullopt},
      {"redirect to plain http", url("/to-http"), std::nullopt},
      {"a scheme other than http and https", "file:///etc/hostname", std::nullopt},
      {"no server", "https://localhost:1/x", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto body = fetch_remote_image(*client, c.url);
    // Comparing optional sizes makes a failed fetch and a wrong size both show up as mismatches.
    EXPECT_EQ(body ? std::optional(body->size()) : std::nullopt, c.size) << c.name;
  }
  bool agent_seen = false;
  for (const auto& line : server_->drain_lines()) {
    if (!line.starts_with("REQUEST ")) continue;
    // Each request is logged as "REQUEST " followed by JSON; substr(8) skips that 8-character
    // prefix.
    const auto request = nlohmann::json::parse(line.substr(8));
    if (request["path"] == "/exact") {
      EXPECT_EQ(request["headers"]["user-agent"], "Zelk Mail");
      agent_seen = true;
    }
  }
  EXPECT_TRUE(agent_seen);
}

TEST_F(RemoteImageTest, GivesUpOnAStalledServerAtTheTimeLimit) {
  // The 600 ms limit is far below the 30-second stall, and the 10-second bound leaves slack for a
  // slow machine.
  auto client = remote_image_client(options(600ms));
  ASSERT_TRUE(client);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(fetch_remote_image(*client, url("/stall")));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST_F(RemoteImageTest, StoreDecodesFetchedPicturesAndRefusesHugeOnes) {
  // The first get of each URL is expected to return nullptr while loading happens in the
  // background; wait_idle waits for the loads to end.
  ImageStore store(remote_image_loader(options()));
  EXPECT_EQ(store.get(url("/avatar.png")), nullptr);
  EXPECT_EQ(store.get(url("/huge.png")), nullptr);
  EXPECT_EQ(store.get(url("/gone")), nullptr);
  ASSERT_TRUE(store.wait_idle(20s));
  const auto avatar = store.get(url("/avatar.png"));
  ASSERT_NE(avatar, nullptr);
  EXPECT_EQ(avatar->width, 8);
  // Failed loads (too large, 404) stay null on later gets.
  EXPECT_EQ(store.get(url("/huge.png")), nullptr);
  EXPECT_EQ(store.get(url("/gone")), nullptr);
  // The test expects the revision to count only the one successful decode, not the two failures.
  EXPECT_EQ(store.revision(), 1u);
  // fetch_no_image is expected to yield no image for any URL.
  EXPECT_FALSE(fetch_no_image(url("/avatar.png")));
}

}  // namespace
}  // namespace zelk_ui::images
