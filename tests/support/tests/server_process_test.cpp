// Child servers of the integration suites: started on their READY line, and never left running
// when they do not get ready.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "base/atomic_file.hpp"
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
      {"never prints READY", "sleep 30"},
      {"prints a port that is no number", "echo READY port; sleep 30"},
      {"prints a port out of range", "echo READY 70000; sleep 30"},
      {"closes its output without READY", "exec >&-; sleep 30"},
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

}  // namespace
