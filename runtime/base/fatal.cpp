/*
 * Logs the text, flushes the log so the line is written, then aborts.
 */
#include "base/fatal.hpp"

#include <cstdlib>

#include "base/log.hpp"

namespace base {

void fatal(std::string_view text) {
  log::error("mail::app", text);
  log::flush();
  std::abort();
}

}  // namespace base
