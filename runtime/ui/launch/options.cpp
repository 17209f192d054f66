/*
 * Turns the toolkit's argument list into LaunchOptions in one left-to-right pass. Flags set a
 * field, value options consume the following argument, and the first unknown option, missing or
 * empty value, or out-of-range number stops the parse with a message. A repeated option simply
 * overwrites the earlier value.
 */
#include "ui/launch/options.hpp"
#include "ui/scale.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

namespace zelk_ui::launch {

std::string usage_text() {
  return "options: --help  --scene NAME  --headless  --frames N  --png FILE  --a11y FILE  --script "
         "FILE\n"
         "         --config-root DIR  --scale S\n";
}

std::expected<LaunchOptions, std::string> parse_options(const std::vector<std::string>& args) {
  LaunchOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Advances i past the value, so the value is taken verbatim even when it begins with "--":
    // "--scene --headless" sets the scene to "--headless".
    auto value = [&]() -> std::expected<std::string, std::string> {
      if (i + 1 >= args.size()) return std::unexpected(fmt::format("{} needs a value", a));
      return args[++i];
    };
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--help") {
      o.help = true;
    } else if (a == "--scene" || a == "--png" || a == "--a11y" || a == "--script" ||
               a == "--config-root" || a == "--frames" || a == "--scale") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      if (v->empty()) return std::unexpected(fmt::format("{} needs a value", a));
      if (a == "--scene") o.scene = *v;
      if (a == "--png") o.png = *v;
      if (a == "--a11y") o.a11y = *v;
      if (a == "--script") o.script = *v;
      if (a == "--config-root") o.config_root = *v;
      if (a == "--frames") {
        std::uint32_t n = 0;
        auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
        // The whole text must be an unsigned count of at most one million: "12x", "-1" and
        // "2000000" are refused, while 0 is accepted.
        if (ec != std::errc{} || end != v->data() + v->size() || n > 1'000'000) {
          return std::unexpected(fmt::format("--frames: not a frame count: {}", *v));
        }
        o.frames = n;
        // frames_given records that the count came from the command line, since the default of 1
        // alone cannot show that.
        o.frames_given = true;
      }
      if (a == "--scale") {
        double s = 0;
        auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), s);
        // Rejects trailing text, NaN, infinities and values outside kMinScale..kMaxScale.
        if (ec != std::errc{} || end != v->data() + v->size() || !std::isfinite(s) ||
            s < kMinScale || s > kMaxScale) {
          return std::unexpected(fmt::format("--scale: expected a factor from 0.25 to 8: {}", *v));
        }
        o.scale = s;
      }
    } else {
      return std::unexpected(fmt::format("unknown option {}", a));
    }
  }
  return o;
}

}  // namespace zelk_ui::launch
