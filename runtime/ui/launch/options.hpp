#pragma once
// The toolkit's own command-line options.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zelk_ui::launch {

struct LaunchOptions {
  std::optional<std::string> scene;
  bool headless = false;
  std::uint32_t frames = 1;  // frames to run before the outputs are written (0: until closed)
  std::optional<std::filesystem::path> png;
  std::optional<std::filesystem::path> a11y;
  std::optional<std::filesystem::path> script;
  std::optional<std::filesystem::path> config_root;
  std::optional<double> scale;
  bool frames_given = false;
  bool help = false;
};

// `args` excludes the program name. Unknown options are an error.
std::expected<LaunchOptions, std::string> parse_options(const std::vector<std::string>& args);
std::string usage_text();

}  // namespace zelk_ui::launch
