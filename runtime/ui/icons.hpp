#pragma once
// The toolkit's icon set. Icons are addressed by number; each maps to a symbolic icon of the
// desktop's icon theme, drawn through librsvg and tinted with the caller's colour. A number
// without an icon file, or a theme that is missing, gets a plain drawn shape instead.
#include <cairo.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/c_handle.hpp"

#include "ui/geometry.hpp"
#include "ui/icon_numbers.hpp"

namespace zelk_ui {

inline const std::filesystem::path kDefaultIconTheme = "/usr/share/icons/Adwaita";

// Loads and caches the SVG files of one icon theme. Not thread-safe: one per painting surface.
class IconSet {
 public:
  explicit IconSet(std::filesystem::path theme_root = kDefaultIconTheme);
  ~IconSet();
  IconSet(const IconSet&) = delete;
  IconSet& operator=(const IconSet&) = delete;

  // The file an icon is drawn from, or none (unknown number or no file in the theme).
  std::optional<std::filesystem::path> file_for(int number) const;
  // Paints the icon into `r` of the current user space of `cr`, tinted with `c`.
  void paint(cairo_t* cr, int number, const Rect& r, const Color& c);

  // Rendered shapes kept between frames, at most kMaxMasks of them.
  static constexpr std::size_t kMaxMasks = 512;
  std::size_t mask_count() const { return masks_.size(); }

 private:
  struct Loaded;
  using Pattern = base::CHandle<cairo_pattern_t, cairo_pattern_destroy>;
  std::filesystem::path root_;
  std::map<int, std::unique_ptr<Loaded>> cache_;
  // An icon's rendered shape by everything its pixels depend on: the number, the transformation,
  // the rectangle and the clip. Rendering the SVG is what an icon costs; the same shape at the same
  // place under the same clip is the same pixels, so it is masked again instead.
  std::unordered_map<std::string, Pattern> masks_;
  std::string key_, around_;  // reused between calls
};

// The plain shape used when no icon file is available.
void paint_fallback_icon(cairo_t* cr, int number, const Rect& r, const Color& c);

}  // namespace zelk_ui
