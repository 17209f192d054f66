/*
 * Formats each log call as one line, "target: message key=value ...", and passes it to one
 * process-wide spdlog logger on standard error. The logger is created on first use, and its level
 * comes from the MAIL_LOG environment variable. While a Capture is alive, each call also stores a
 * structured Record in the same shared sink, guarded by its mutex. Capture's constructor and
 * destructor switch that recording on and off and clear the stored records each time.
 */
#include "base/log.hpp"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <mutex>

namespace base::log {
namespace {

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::debug:
      return spdlog::level::debug;
    case Level::info:
      return spdlog::level::info;
    case Level::warn:
      return spdlog::level::warn;
    case Level::error:
      return spdlog::level::err;
  }
  // Reached only for a value outside the four enumerators, which then logs at info.
  return spdlog::level::info;
}

// The process logger and the optional capture are the logging facility's own state.
struct Sink {
  std::mutex mutex;
  bool capturing = false;
  std::vector<Record> captured;
  std::shared_ptr<spdlog::logger> logger;

  Sink() {
    logger = spdlog::stderr_color_mt("mail");
    logger->set_pattern("%Y-%m-%dT%H:%M:%S.%e %^%l%$ %v");
    const char* env = std::getenv("MAIL_LOG");
    // With MAIL_LOG unset the level is info, and a set value goes through spdlog's own level-name
    // parsing.
    logger->set_level(env ? spdlog::level::from_str(env) : spdlog::level::info);
  }
};

Sink& sink() {
  // A function-local static, so the logger is built once, on the first log call from any thread.
  static Sink instance;
  return instance;
}

}  // namespace

void write(Level level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields) {
  Sink& s = sink();
  std::string line;
  // For target "mail::app", message "started" and field {"thread","w"} the line is "mail::app:
  // started thread=w".
  line.reserve(target.size() + message.size() + 32);
  line.append(target).append(": ").append(message);
  for (const Field& f : fields) {
    line.append(" ").append(f.key).append("=").append(f.value);
  }
  // Output happens before the sink mutex is taken, so that mutex guards only the capture state.
  s.logger->log(to_spdlog(level), line);
  std::lock_guard lock(s.mutex);
  if (s.capturing) {
    // Target and message are copied because the views need not outlive the call.
    Record r{level, std::string(target), std::string(message), {}};
    for (const Field& f : fields) r.fields.emplace_back(std::string(f.key), f.value);
    s.captured.push_back(std::move(r));
  }
}

void flush() {
  sink().logger->flush();
}

Capture::Capture() {
  std::lock_guard lock(sink().mutex);
  // Drops records left by an earlier Capture, so this one holds only writes made during its
  // lifetime.
  sink().captured.clear();
  sink().capturing = true;
}

Capture::~Capture() {
  std::lock_guard lock(sink().mutex);
  sink().capturing = false;
  sink().captured.clear();
}

std::vector<Record> Capture::records() const {
  std::lock_guard lock(sink().mutex);
  // Returns a copy made under the lock, so callers can iterate while other threads keep writing.
  return sink().captured;
}

bool Capture::contains(Level level, std::string_view target, std::string_view message) const {
  // Compares level, target and message only; fields are ignored.
  for (const Record& r : records()) {
    if (r.level == level && r.target == target && r.message == message) return true;
  }
  return false;
}

}  // namespace base::log
