#pragma once
// A broken invariant of our own stops the program; nothing a peer sends may reach this.
#include <string_view>

namespace base {

// Logs `text` at ERROR under the target "mail::app" and aborts.
[[noreturn]] void fatal(std::string_view text);

}  // namespace base
