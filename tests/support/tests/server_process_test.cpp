// Child servers of the integration suites: started on their READY line, and never left running
// when they do not get ready.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "base/atomic_file.hpp"
#include "support/poll.hpp"
#include "support/server_process.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::ServerProcess;

std::vector<std::string> shell(const std::string& script) {
  return {"sh", "-c", script};
}

TEST(ServerProcess, ReadsThePortAndTheLinesAfterIt) {
  ServerProcess server(shell("echo booting; echo READY 4242; echo got HELO; exec sleep 30"));
  EXPECT_EQ(server.port(), 4242);
  std::vector<std::string> lines;
  for (int i = 0; i < 100 && lines.empty(); ++i) {
    lines = server.drain_lines();
    if (lines.empty()) ::usleep(10000);
  }
  EXPECT_EQ(lines, std::vector<std::string>{"got HELO"});
}

// Each script writes its shell's process id first, so the test can tell whether it still runs.
TEST(ServerProcess, AServerThatDoesNotGetReadyIsStopped) {
  struct Case {
    const char* name;
    const char* script_after_pid;
  };
  const Case cases[] = {
      {"never prints READY", "exec sleep 30"},
      {"prints a port that is no number", "echo READY port; exec sleep 30"},
      {"prints a port out of range", "echo READY 70000; exec sleep 30"},
      {"closes its output without READY", "exec >&-; exec sleep 30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    const std::string pid_file = (dir / "pid").string();
    const std::string script = "echo $$ > '" + pid_file + "'; " + c.script_after_pid;
    EXPECT_THROW(ServerProcess(shell(script), std::chrono::seconds(1)), std::runtime_error);
    const auto pid_text = base::read_file(pid_file);
    ASSERT_TRUE(pid_text) << pid_text.error();
    const pid_t pid = std::stoi(*pid_text);
    EXPECT_EQ(::kill(pid, 0), -1) << "the server still runs";
    EXPECT_EQ(errno, ESRCH);
  }
}

// A process that is gone, or dead and only waiting for whoever adopted it to reap it.
bool process_ended(pid_t pid) {
  if (::kill(pid, 0) == -1 && errno == ESRCH) return true;
  const auto stat = base::read_file("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  const auto close = stat->rfind(')');
  return close != std::string::npos && stat->size() > close + 2 && (*stat)[close + 2] == 'Z';
}

// A member of the server's group that ignores SIGTERM would hold the output pipe, and with it
// the test runner, until it ended by itself.
TEST(ServerProcess, StoppingEndsTheWholeGroupEvenWhatIgnoresSigterm) {
  test_support::TempDir dir;
  const std::string pid_file = (dir / "pid").string();
  {
    ServerProcess server(shell("sh -c \"trap '' TERM; echo \\$$ > '" + pid_file +
                               "'; exec sleep 30\" & echo READY 4242; exec sleep 30"));
    ASSERT_TRUE(test_support::poll_until(
        [&] { return !base::read_file(pid_file).value_or("").empty(); }, std::chrono::seconds(5)));
  }
  const pid_t stubborn = std::stoi(*base::read_file(pid_file));
  EXPECT_TRUE(
      test_support::poll_until([&] { return process_ended(stubborn); }, std::chrono::seconds(2)))
      << "the member that ignored SIGTERM still runs";
}

}  // namespace
