/*
 * Checks the URL, spawns xdg-open with it as its only argument, then polls for up to three seconds
 * for the opener's exit: exit 0 counts as opened, any other exit or a signal as a failure, and an
 * opener still running after that counts as opened and is reaped later by a detached thread.
 */
#include "net/browser.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "base/thread.hpp"

extern char** environ;

namespace zelk_net {
namespace {

constexpr auto kExitWait = std::chrono::seconds(3);

// Space, control bytes and DEL are refused; after the unsigned cast, bytes from 0x80 up compare
// above 0x20 and pass, so UTF-8 in a URL is kept.
bool acceptable_url(const std::string& url) {
  if (!url.starts_with("https://") && !url.starts_with("http://")) return false;
  for (const char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

std::expected<void, std::string> open_in_system_browser(const std::string& url) {
  if (!acceptable_url(url)) return std::unexpected("refusing to open a URL that is not http(s)");
  std::string program = "xdg-open";
  std::string argument = url;
  // posix_spawnp takes mutable strings, hence the copies; it searches PATH and returns an error
  // number instead of setting errno.
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) return std::unexpected(fmt::format("xdg-open: {}", std::strerror(rc)));

  const auto until = std::chrono::steady_clock::now() + kExitWait;
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    // WNOHANG gives 0 while the opener still runs, so the loop sleeps 20 ms and tries again, about
    // 150 times within the three seconds.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
      if (WIFEXITED(status)) {
        return std::unexpected(fmt::format("xdg-open exited with status {}", WEXITSTATUS(status)));
      }
      return std::unexpected("xdg-open was stopped by a signal");
    }
    if (done < 0 && errno != EINTR) return std::unexpected("xdg-open: lost track of the process");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Some browsers run in the opener's process until they quit; reap it whenever that happens.
  base::spawn_detached("browser-reaper", [pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  });
  return {};
}

}  // namespace zelk_net
