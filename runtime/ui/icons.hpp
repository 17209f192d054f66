#pragma once
// The toolkit's icon set. Icons are addressed by number; each maps to a symbolic icon of the
// desktop's icon theme, drawn through librsvg and tinted with the caller's colour. A number
// without an icon file, or a theme that is missing, gets a plain drawn shape instead.
#include <cairo.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "ui/geometry.hpp"

namespace zelk_ui {

namespace icon {
inline constexpr int SafeText = 11;
inline constexpr int Clear = 14;
inline constexpr int Expanded = 16;
inline constexpr int Add = 18;
inline constexpr int Search = 19;
inline constexpr int Document = 23;
inline constexpr int Settings = 26;
inline constexpr int Image = 33;
inline constexpr int Archive = 36;
inline constexpr int Collapsed = 42;
inline constexpr int DeleteForever = 48;
inline constexpr int Compose = 49;
inline constexpr int Select = 50;
inline constexpr int Star = 54;
inline constexpr int StarFilled = 55;
inline constexpr int Check = 57;
inline constexpr int Preview = 67;
inline constexpr int Unavailable = 71;
inline constexpr int Refresh = 76;
inline constexpr int Trash = 78;
inline constexpr int Menu = 79;
inline constexpr int Inbox = 80;
inline constexpr int Send = 81;
inline constexpr int Reply = 82;
inline constexpr int MailRead = 83;
inline constexpr int Attachment = 84;
inline constexpr int Calendar = 85;
inline constexpr int Warning = 86;
inline constexpr int Download = 87;
inline constexpr int MailUnread = 100;
}  // namespace icon

// The symbolic theme name of an icon number ("user-trash-symbolic"), or none for an unknown number.
std::optional<std::string_view> icon_theme_name(int number);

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

 private:
  struct Loaded;
  std::filesystem::path root_;
  std::map<int, std::unique_ptr<Loaded>> cache_;
};

// The plain shape used when no icon file is available.
void paint_fallback_icon(cairo_t* cr, int number, const Rect& r, const Color& c);

}  // namespace zelk_ui
