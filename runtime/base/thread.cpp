/*
 * Starts worker threads that name themselves and then run their body under a catch-all, so no
 * exception reaches std::terminate. Whatever escapes is logged with the thread name, and the
 * thread simply ends. Detached and joinable threads share the same guarded entry.
 */
#include "base/thread.hpp"

#include <pthread.h>
#include <signal.h>

#include <exception>

#include "base/log.hpp"

namespace base {
namespace {

void run_guarded(const std::string& name, const std::function<void()>& body) {
  set_current_thread_name(name);
  try {
    body();
  } catch (const std::exception& e) {
    log::error("mail::app", "worker thread ended by an exception",
               {{"thread", name}, {"error", e.what()}});
  } catch (...) {
    log::error("mail::app", "worker thread ended by an exception", {{"thread", name}});
  }
}

}  // namespace

void block_sigpipe_on_this_thread() {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  // pthread_sigmask changes only the calling thread's mask, so each writing thread must call this
  // itself.
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
}

void set_current_thread_name(const std::string& name) {
  const std::string cut = name.substr(0, 15);
  pthread_setname_np(pthread_self(), cut.c_str());
}

void spawn_detached(std::string name, std::function<void()> body) {
  std::thread([name = std::move(name), body = std::move(body)] {
    run_guarded(name, body);
  }).detach();
}

std::jthread spawn_joinable(std::string name, std::function<void()> body) {
  return std::jthread(
      [name = std::move(name), body = std::move(body)] { run_guarded(name, body); });
}

}  // namespace base
