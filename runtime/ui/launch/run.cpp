#include "ui/launch/run.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "base/log.hpp"
#include "ui/hosts/headless_host.hpp"
#include "ui/hosts/sdl_host.hpp"
#include "ui/hosts/sdl_message_box.hpp"
#include "ui/launch/options.hpp"
#include "ui/launch/session.hpp"

namespace zelk_ui::launch {

namespace {

bool has_env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// A window needs a display server; without one there is nothing to try, and SDL's own failure
// text would not say what to do instead.
bool display_available() {
  return has_env("DISPLAY") || has_env("WAYLAND_DISPLAY") || has_env("SDL_VIDEODRIVER");
}

// With no session bus named, libdbus (under SDL's input-method code) and GIO (under the file
// portal) start one of their own, a dbus-launch and a dbus-daemon, at their first attempt to
// connect. A bus that is not there stays not there: the address then names none, and every
// connection attempt fails at once. The portal falls back to its dialog program.
void refuse_session_bus_autolaunch() {
  if (has_env("DBUS_SESSION_BUS_ADDRESS")) return;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
    std::error_code ec;
    if (std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", ec)) return;
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    const auto end = all.find('\0', start);
    args.push_back(all.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());  // the program name
  return args;
}

}  // namespace

int run(const LaunchSpec& spec, const std::vector<std::string>& args) {
  return run(spec, args, [](const std::string& title, const std::string& text) {
    if (auto shown = hosts::show_message_box(title, text); !shown) {
      base::log::warn("zelk_ui", "could not show the launch failure", {{"error", shown.error()}});
    }
  });
}

int run(const LaunchSpec& spec, const std::vector<std::string>& args,
        const LaunchFailureNotice& notice) {
  auto options = parse_options(args);
  if (!options) {
    fmt::print(stderr, "{}\n{}", options.error(), usage_text());
    return 2;
  }
  if (options->help) {
    fmt::print("{}", usage_text());
    return 0;
  }
  if (spec.may_launch && !spec.may_launch()) return 1;
  if (!options->headless && !display_available()) {
    fmt::print(stderr,
               "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset); run "
               "without one as: --headless --png FILE\n");
    return 1;
  }
  // Before any thread starts, like the configuration root below. A headless run ends on its own
  // and keeps a hangup's default action.
  std::optional<hosts::HangupBlock> hangups;
  if (!options->headless) {
    refuse_session_bus_autolaunch();
    hangups.emplace();
  }
  if (options->config_root) {
    // The one root for everything the application stores (accounts, secrets, preferences, sync
    // status, attachments, the document): every part reads it from the same place. Set before any
    // thread starts.
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(*options->config_root, ec);
    ::setenv("ZELK_CONFIG_ROOT", (ec ? *options->config_root : absolute).c_str(), 1);
  }
  // The fonts take longest of a window's first frame: its painter starts on them now, while the
  // application is built. After the environment and the signal mask above, like every thread.
  std::optional<hosts::FirstFrame> first_frame;
  if (!options->headless) first_frame.emplace();
  auto session = build_session(spec, *options);
  if (!session) {
    fmt::print(stderr, "{}\n", session.error());
    // Started from a desktop menu, nobody reads stderr (a second instance stops here).
    if (!options->headless) notice(spec.name.empty() ? spec.app_id : spec.name, session.error());
    return 1;
  }
  int status = 0;
  if (options->headless) {
    status = hosts::run_headless(**session, *options);
  } else {
    auto shown = hosts::run_sdl(**session, *options, *hangups, *first_frame);
    if (!shown) {
      fmt::print(stderr, "{}; run without a window as: --headless --png FILE\n", shown.error());
      status = 1;
    } else {
      status = *shown;
    }
  }
  // The application ends here, before the process does: it stops its threads and finishes its
  // writes now rather than during static destruction.
  session->reset();
  if (spec.on_exit) spec.on_exit();
  base::log::flush();
  return status;
}

void run_or_exit(LaunchSpec spec) {
  std::exit(run(spec, own_arguments()));
}

}  // namespace zelk_ui::launch
