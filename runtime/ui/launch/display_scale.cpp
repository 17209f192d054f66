/*
 * Picks the painting scale from ranked inputs and pulls Xft.dpi out of resource text. choose_scale
 * tries --scale, then a backend ratio above 1, then GDK_SCALE, then Xft.dpi over 96, and returns
 * at the first usable source. A GDK_SCALE or Xft.dpi that is present but unusable adds a sentence
 * to refused and falls through to the next source. With nothing usable the choice stays at scale 1
 * from Default.
 */
#include "ui/launch/display_scale.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "ui/scale.hpp"

namespace zelk_ui::launch {

namespace {

// The resolution that counts as scale 1: an Xft.dpi of 144 gives 1.5.
constexpr double kReferenceDpi = 96.0;

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// Accepts only text that is wholly one finite number once trimmed: "1.5" passes, while "1.5x",
// blank text and "inf" (parsed, then rejected by isfinite) give none.
std::optional<double> finite_number(std::string_view text) {
  text = trim(text);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() ||
      !std::isfinite(value))
    return std::nullopt;
  return value;
}

// Shown in a log line: a hostile value is cut short and keeps no control characters.
std::string printable(std::string_view text) {
  std::string out;
  // Bytes below 0x20 become '?'; the unsigned cast lets bytes of 0x80 and above through unchanged.
  for (const char c : text.substr(0, 32)) out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
  if (text.size() > 32) out += "...";
  return out;
}

}  // namespace

std::string_view scale_source_name(ScaleSource source) {
  switch (source) {
    case ScaleSource::Option:
      return "option";
    case ScaleSource::Environment:
      return "environment";
    case ScaleSource::Backend:
      return "backend";
    case ScaleSource::Resources:
      return "resources";
    case ScaleSource::Default:
      break;
  }
  return "default";
}

// Lines without a colon are skipped. Because rank <= best_rank also admits equal ranks, "Xft.dpi:
// 96\n*dpi: 120\nXft.dpi: 144" yields "144", and *dpi never replaces an Xft.dpi seen earlier.
std::optional<std::string> xft_dpi(std::string_view resources) {
  // Lower rank is more specific; among equals the later line wins, as in the resource manager.
  constexpr std::string_view kNames[] = {"Xft.dpi", "Xft*dpi", "*dpi"};
  std::optional<std::string> best;
  std::size_t best_rank = std::size(kNames);
  while (!resources.empty()) {
    const auto newline = resources.find('\n');
    const std::string_view line = resources.substr(0, newline);
    resources =
        newline == std::string_view::npos ? std::string_view{} : resources.substr(newline + 1);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = trim(line.substr(0, colon));
    for (std::size_t rank = 0; rank < std::size(kNames); ++rank) {
      if (name == kNames[rank] && rank <= best_rank) {
        best = std::string(trim(line.substr(colon + 1)));
        best_rank = rank;
      }
    }
  }
  return best;
}

ScaleChoice choose_scale(const ScaleInputs& in) {
  ScaleChoice choice;
  if (in.option) {
    choice.scale = usable_scale(*in.option);
    choice.source = ScaleSource::Option;
    return choice;
  }
  // A NaN, infinite or at-most-1 ratio means the backend does not scale the window, so the choice
  // falls through.
  if (std::isfinite(in.backend_ratio) && in.backend_ratio > 1.0) {
    choice.scale = usable_scale(in.backend_ratio);
    choice.source = ScaleSource::Backend;
    return choice;
  }
  if (in.gdk_scale && !trim(*in.gdk_scale).empty()) {
    const auto value = finite_number(*in.gdk_scale);
    // Unlike the option and the backend ratio, GDK_SCALE is not passed through usable_scale; it is
    // refused outside 1 to kMaxScale, so "0.5" is logged and ignored.
    if (value && *value >= 1.0 && *value <= kMaxScale) {
      choice.scale = *value;
      choice.source = ScaleSource::Environment;
      return choice;
    }
    choice.refused.push_back(fmt::format("GDK_SCALE={} is not a scale from 1 to {}; it is ignored",
                                         printable(*in.gdk_scale), kMaxScale));
  }
  if (in.resources) {
    if (const auto dpi_text = xft_dpi(*in.resources); dpi_text && !dpi_text->empty()) {
      const auto dpi = finite_number(*dpi_text);
      // A positive dpi below 96 is raised to 1, as 72 gives 0.75 and then 1; zero, negative values
      // and anything above kMaxScale times 96 are refused.
      if (dpi && *dpi > 0 && *dpi / kReferenceDpi <= kMaxScale) {
        choice.scale = std::max(*dpi / kReferenceDpi, 1.0);
        choice.source = ScaleSource::Resources;
        return choice;
      }
      choice.refused.push_back(
          fmt::format("the desktop's Xft.dpi {} is not a resolution from 1 to {}; it is ignored",
                      printable(*dpi_text), kMaxScale * kReferenceDpi));
    }
  }
  return choice;
}

}  // namespace zelk_ui::launch
