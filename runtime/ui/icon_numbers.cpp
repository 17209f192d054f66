/*
 * Maps the toolkit's icon numbers to their symbolic theme names by scanning a fixed table;
 * icon_theme_name is the only lookup, and a number the table lacks yields none.
 */
#include "ui/icon_numbers.hpp"

#include <array>
#include <utility>

namespace zelk_ui {

namespace {

// One entry per constant of the icon namespace, in no meaningful order; the size 31 must equal the
// entry count, since fewer initialisers would leave trailing pairs of number 0 and an empty name
// that a lookup of 0 would find.
constexpr std::array<std::pair<int, std::string_view>, 31> kIcons{{
    {icon::SafeText, "security-high-symbolic"},
    {icon::Clear, "edit-clear-symbolic"},
    {icon::Expanded, "pan-down-symbolic"},
    {icon::Add, "list-add-symbolic"},
    {icon::Search, "system-search-symbolic"},
    {icon::Document, "x-office-document-symbolic"},
    {icon::Settings, "emblem-system-symbolic"},
    {icon::Image, "image-x-generic-symbolic"},
    {icon::Archive, "package-x-generic-symbolic"},
    {icon::Collapsed, "pan-end-symbolic"},
    {icon::DeleteForever, "edit-delete-symbolic"},
    {icon::Compose, "document-edit-symbolic"},
    {icon::Select, "edit-select-all-symbolic"},
    {icon::Star, "non-starred-symbolic"},
    {icon::StarFilled, "starred-symbolic"},
    {icon::Check, "object-select-symbolic"},
    {icon::Preview, "view-reveal-symbolic"},
    {icon::Unavailable, "action-unavailable-symbolic"},
    {icon::Refresh, "view-refresh-symbolic"},
    {icon::Trash, "user-trash-symbolic"},
    {icon::Menu, "view-more-symbolic"},
    {icon::Inbox, "mail-send-receive-symbolic"},
    {icon::Send, "mail-send-symbolic"},
    {icon::Reply, "mail-reply-sender-symbolic"},
    {icon::MailRead, "mail-read-symbolic"},
    {icon::Attachment, "mail-attachment-symbolic"},
    {icon::Calendar, "x-office-calendar-symbolic"},
    {icon::Warning, "dialog-warning-symbolic"},
    {icon::Download, "document-save-symbolic"},
    {icon::MailUnread, "mail-unread-symbolic"},
    {icon::Back, "go-previous-symbolic"},
}};

}  // namespace

// Scans every entry and returns the first match: icon::Trash (78) gives "user-trash-symbolic",
// while 12, absent from the table, gives none.
std::optional<std::string_view> icon_theme_name(int number) {
  for (const auto& [n, name] : kIcons) {
    if (n == number) return name;
  }
  return std::nullopt;
}

}  // namespace zelk_ui
