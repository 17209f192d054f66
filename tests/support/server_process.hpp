#pragma once
// A loopback test server run as a child process (a script under tests/servers/). The script
// prints "READY <port>" on standard output once it listens; the process group is stopped with
// SIGTERM (then SIGKILL) when the object goes.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace test_support {

class ServerProcess {
 public:
  // Runs `argv` (argv[0] is looked up on PATH) and waits for its READY line. A server that
  // does not get ready in time is stopped before the constructor throws.
  ServerProcess(std::vector<std::string> argv,
                std::chrono::seconds startup_limit = std::chrono::seconds(30));
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }
  // Every line the server printed after READY (the scripts print what they record).
  std::vector<std::string> drain_lines();

 private:
  bool wait_until_ready(std::chrono::steady_clock::time_point deadline);
  void stop();

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int port_ = 0;
  std::string pending_;
};

// A TCP port on 127.0.0.1 that was free a moment ago.
int free_port();

}  // namespace test_support
