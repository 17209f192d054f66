/*
 * Runs zenity's file-selection dialog as a child process, with arguments built from the request,
 * and turns its result into an answer. The answer is none when zenity is not on PATH, a cancel on
 * exit status 1 or empty output, a failure carrying trimmed stderr on any other bad status, and
 * otherwise the path it printed.
 */
#include <glib.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/c_handle.hpp"
#include "ui/services/portal_backends.hpp"

namespace zelk_ui::portal::detail {

namespace {

// zenity's exit status when the user pressed Cancel or closed the dialog.
constexpr int kZenityCancelled = 1;
// Caps how much of zenity's stderr is carried into a failure message.
constexpr std::size_t kMaxErrorText = 200;

// Flags bytes below 0x20 and DEL; bytes of 0x80 and up pass, so UTF-8 text is kept.
bool has_control(std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Drops trailing line ends first, then keeps at most `kMaxErrorText` bytes.
std::string cut(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.size() > kMaxErrorText) text.resize(kMaxErrorText);
  return text;
}

}  // namespace

std::optional<PathAnswer> ask_zenity(const PickRequest& request) {
  base::CHandle<gchar, g_free> program(g_find_program_in_path("zenity"));
  if (!program) return std::nullopt;
  // Each value is one argument of its own; no shell ever sees them.
  std::vector<std::string> args = {program.get(), "--file-selection", "--title=" + request.title()};
  if (request.mode() == PickRequest::Mode::Save) {
    args.emplace_back("--save");
    if (!request.suggested_name().empty()) args.push_back("--filename=" + request.suggested_name());
  }
  for (const auto& filter : request.filters()) {
    // For example, "Images" with "*.png" and "*.jpg" gives "--file-filter=Images | *.png *.jpg".
    std::string spec = filter.name + " |";
    for (const auto& pattern : filter.patterns) spec += " " + pattern;
    args.push_back("--file-filter=" + spec);
  }
  for (const auto& arg : args) {
    if (has_control(arg)) return PickFailed{"the picker's texts hold control characters"};
  }
  std::vector<gchar*> argv;
  // `argv` points into the strings of `args`, which must stay unchanged until g_spawn_sync
  // returns.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  gchar* raw_out = nullptr;
  gchar* raw_err = nullptr;
  gint status = 0;
  GError* raw = nullptr;
  const gboolean ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr,
                                    nullptr, &raw_out, &raw_err, &status, &raw);
  base::CHandle<gchar, g_free> out(raw_out);
  base::CHandle<gchar, g_free> err(raw_err);
  base::CHandle<GError, g_error_free> error(raw);
  if (!ran) return PickFailed{fmt::format("zenity could not start: {}", error->message)};
  GError* exit_raw = nullptr;
  // A non-zero exit or a death by signal fails the check; only exit code 1 counts as a cancel, and
  // a signal always counts as a failure.
  if (!g_spawn_check_wait_status(status, &exit_raw)) {
    base::CHandle<GError, g_error_free> exit_error(exit_raw);
    if (exit_error->domain == G_SPAWN_EXIT_ERROR && exit_error->code == kZenityCancelled) {
      return PickCancelled{};
    }
    const std::string text = cut(err ? err.get() : "");
    return PickFailed{text.empty() ? fmt::format("zenity failed: {}", exit_error->message)
                                   : fmt::format("zenity failed: {}", text)};
  }
  // The path is taken as printed, less one trailing line feed.
  std::string chosen = out ? out.get() : "";
  // One path, ended by a line feed; a path may itself hold anything but the terminating one.
  if (!chosen.empty() && chosen.back() == '\n') chosen.pop_back();
  if (chosen.empty()) return PickCancelled{};
  return std::filesystem::path(chosen);
}

}  // namespace zelk_ui::portal::detail
