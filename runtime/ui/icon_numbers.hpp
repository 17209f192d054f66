#pragma once
// The toolkit's icon numbers and their symbolic theme names, apart from the drawing so that
// widgets and painters can name an icon without linking the SVG and Cairo libraries.
#include <optional>
#include <string_view>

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
inline constexpr int Back = 101;
}  // namespace icon

// The symbolic theme name of an icon number ("user-trash-symbolic"), or none for an unknown number.
std::optional<std::string_view> icon_theme_name(int number);

}  // namespace zelk_ui
