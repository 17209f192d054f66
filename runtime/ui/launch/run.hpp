#pragma once
// The launcher's entry points. The process's exit belongs to the launcher: `run_or_exit` never
// returns.
#include <functional>
#include <string>
#include <vector>

#include "ui/launch/launch_spec.hpp"

namespace zelk_ui::launch {

// Runs the application with the toolkit's options in `args` (program name excluded) and returns
// the exit status: 0 success, 1 failure while running, 2 bad options.
int run(const LaunchSpec& spec, const std::vector<std::string>& args);

// How a launch that ends before its window opened is told besides stderr, when it would have
// opened a window: `run` shows the desktop's message box; tests record it.
using LaunchFailureNotice = std::function<void(const std::string& title, const std::string& text)>;
int run(const LaunchSpec& spec, const std::vector<std::string>& args,
        const LaunchFailureNotice& notice);

// Reads the process's own arguments, runs, and exits with the status.
[[noreturn]] void run_or_exit(LaunchSpec spec);

}  // namespace zelk_ui::launch
