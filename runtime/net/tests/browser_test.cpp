/*
 * Tests open_in_system_browser by putting a shell script named xdg-open at the front of PATH; it
 * writes each argument it receives on its own line to a file and exits with a chosen status. Each
 * test reads that file back: exactly one line equal to the URL shows the URL went through as a
 * single argument with no shell expansion, and an empty file shows the opener was never started.
 */
#include "net/browser.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_dir.hpp"

namespace {

// Puts a stand-in xdg-open first on PATH that records its arguments and exits with `status`.
class FakeOpener {
 public:
  // Members are built in declaration order, so dir_ exists before path_ is formed from it, and
  // path_ outlives env_, which is handed its c_str().
  explicit FakeOpener(int status)
      : path_(std::string(dir_.path()) + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "")),
        env_("PATH", path_.c_str()) {
    const auto script = dir_ / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                          << (dir_ / "args").string() << "'\nexit " << status << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }
  // When the opener never ran there is no args file, the stream reads nothing and the result is an
  // empty string.
  std::string recorded() const {
    std::ifstream in(dir_ / "args");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  const test_support::TempDir& dir() const { return dir_; }

 private:
  test_support::TempDir dir_;
  std::string path_;
  test_support::ScopedEnv env_;
};

TEST(OpenInSystemBrowser, UrlReachesTheOpenerAsOneUntouchedArgument) {
  FakeOpener opener(0);
  // The URL is full of shell metacharacters; if any shell parsed it, touch would create a file
  // named pwned in the working directory, which the last check looks for.
  const std::string url = "https://x.test/a?b=1&c=$(touch${IFS}pwned);d='e'|f`g`";
  ASSERT_TRUE(zelk_net::open_in_system_browser(url));
  EXPECT_EQ(opener.recorded(), url + "\n");
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(OpenInSystemBrowser, FailureOfTheOpenerIsReported) {
  FakeOpener opener(4);
  const auto result = zelk_net::open_in_system_browser("https://x.test/");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "xdg-open exited with status 4");
}

TEST(OpenInSystemBrowser, RefusesWhatIsNotAPlainWebAddress) {
  FakeOpener opener(0);
  const char* urls[] = {
      "file:///etc/passwd", "javascript:alert(1)",     "--help",
      "https://x.test/a b", "https://x.test/\nsecond", "",
      "mailto:a@b.c",
  };
  for (const char* url : urls) {
    EXPECT_FALSE(zelk_net::open_in_system_browser(url)) << url;
  }
  // Every URL above must be refused before the opener is started, so the args file is never
  // written.
  EXPECT_EQ(opener.recorded(), "");  // never started
}

}  // namespace
