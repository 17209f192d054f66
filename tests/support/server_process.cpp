/*
 * Starts a test server as a child process in its own process group and reads its standard output
 * through a pipe. The constructor returns only after a line of the form READY <port> arrives.
 * After that the pipe is non-blocking, so drain_lines returns whatever whole lines have arrived
 * without waiting. stop ends the whole group and closes the pipe; it runs from both the failing
 * constructor and the destructor. free_port asks the kernel for an unused loopback port number.
 */
#include "support/server_process.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <stdexcept>
#include <thread>

namespace test_support {

ServerProcess::ServerProcess(std::vector<std::string> argv, std::chrono::seconds startup_limit) {
  if (argv.empty()) throw std::runtime_error("no test server to run");
  // Built before the fork: the child of a threaded test must not allocate.
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  int pipe_fds[2];
  // O_CLOEXEC keeps both pipe ends out of the exec'd program; dup2 in the child gives its stdout a
  // copy without that flag, so only stdout stays open across exec.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    throw std::runtime_error("fork failed");
  }
  // Both sides call setpgid so the group exists whichever process runs first. If exec fails,
  // _exit(127) ends the child without running the parent's exit handlers, and the parent then
  // reads end of file and throws.
  if (pid_ == 0) {
    ::setpgid(0, 0);
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::setpgid(pid_, pid_);
  ::close(pipe_fds[1]);
  out_fd_ = pipe_fds[0];

  // The destructor does not run when the constructor throws: stop the server here, or it
  // would outlive the test.
  if (wait_until_ready(std::chrono::steady_clock::now() + startup_limit)) return;
  stop();
  throw std::runtime_error("test server " + argv[0] + " did not start");
}

bool ServerProcess::wait_until_ready(std::chrono::steady_clock::time_point deadline) {
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{out_fd_, POLLIN, 0};
    // Polls in 100 ms slices so the deadline is checked even while the server prints nothing; a
    // timeout or an interrupted poll just loops.
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[512];
    const ssize_t n = ::read(out_fd_, buf, sizeof buf);
    if (n <= 0) return false;
    pending_.append(buf, static_cast<std::size_t>(n));
    // Output may arrive in pieces, so parsing waits for the newline after the marker. For
    // "log\nREADY 8123\n" the port is 8123, and everything up to that newline, earlier lines
    // included, is erased.
    const auto at = pending_.find("READY ");
    const auto eol = at == std::string::npos ? std::string::npos : pending_.find('\n', at);
    if (eol == std::string::npos) continue;
    const char* first = pending_.data() + at + 6;
    const char* last = pending_.data() + eol;
    const auto [end, error] = std::from_chars(first, last, port_);
    // The whole rest of the line must be a port in 1..65535; end of file or a read error also
    // fails.
    if (error != std::errc() || end != last || port_ <= 0 || port_ > 65535) return false;
    pending_.erase(0, eol + 1);
    ::fcntl(out_fd_, F_SETFL, O_NONBLOCK);
    return true;
  }
  return false;
}

void ServerProcess::stop() {
  if (pid_ > 0) {
    const pid_t group = pid_;
    ::kill(-group, SIGTERM);
    bool ended = false;
    // Gives the leader up to 50 checks 20 ms apart, about one second, to exit on SIGTERM before
    // SIGKILL is sent.
    for (int i = 0; i < 50 && !ended; ++i) {
      ended = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Whatever of the group outlived the leader (a shell's child that took its time over
    // SIGTERM) would keep the test's output pipe open and hold up the test runner.
    ::kill(-group, SIGKILL);
    // Reaps a leader that ignored SIGTERM once SIGKILL has ended it, so no zombie is left;
    // resetting pid_ and out_fd_ makes a second call do nothing.
    if (!ended) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  if (out_fd_ >= 0) ::close(out_fd_);
  out_fd_ = -1;
}

ServerProcess::~ServerProcess() {
  stop();
}

std::vector<std::string> ServerProcess::drain_lines() {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(out_fd_, buf, sizeof buf);
    // Ends on end of file or once the non-blocking pipe is empty.
    if (n <= 0) break;
    pending_.append(buf, static_cast<std::size_t>(n));
  }
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t eol; (eol = pending_.find('\n', start)) != std::string::npos; start = eol + 1) {
    lines.push_back(pending_.substr(start, eol - start));
  }
  // A trailing partial line stays buffered: "a\nb\nc" returns a and b and keeps c.
  pending_.erase(0, start);
  return lines;
}

int free_port() {
  // Binding to port 0 lets the kernel choose an unused port, which getsockname reads back; the
  // socket is closed so the server can take that number.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace test_support
