#pragma once
// The launcher's entry points. The process's exit belongs to the launcher: `run_or_exit` never
// returns.
#include <string>
#include <vector>

#include "ui/launch/launch_spec.hpp"

namespace zelk_ui::launch {

// Runs the application with the toolkit's options in `args` (program name excluded) and returns
// the exit status: 0 success, 1 failure while running, 2 bad options.
int run(const LaunchSpec& spec, const std::vector<std::string>& args);

// Reads the process's own arguments, runs, and exits with the status.
[[noreturn]] void run_or_exit(LaunchSpec spec);

}  // namespace zelk_ui::launch
