/*
 * Picks the configuration root from the environment and treats an empty variable as unset, trying
 * ZELK_CONFIG_ROOT first, then an absolute XDG_CONFIG_HOME, then HOME.
 */
#include "identity/config_root.hpp"

#include <cstdlib>
#include <string_view>

namespace zelk_identity {
namespace {

std::optional<std::string_view> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string_view(value);
}

}  // namespace

std::optional<std::filesystem::path> config_root() {
  if (auto root = env("ZELK_CONFIG_ROOT")) return std::filesystem::path(*root);
  // The XDG base directory rules ignore a relative XDG_CONFIG_HOME.
  if (auto xdg = env("XDG_CONFIG_HOME"); xdg && xdg->front() == '/') {
    return std::filesystem::path(*xdg) / "zelk";
  }
  // Example: with only HOME=/home/u set, the root is /home/u/.config/zelk.
  if (auto home = env("HOME")) return std::filesystem::path(*home) / ".config" / "zelk";
  return std::nullopt;
}

}  // namespace zelk_identity
