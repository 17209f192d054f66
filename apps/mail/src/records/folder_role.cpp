/*
 * Maps each FolderRole to its fixed key, display name, server mailbox and icon through one table
 * indexed by the enum's value. parse_folder_role maps keys back by a linear search over the same
 * table.
 */
#include "records/folder_role.hpp"

namespace mail {
namespace {

struct RoleInfo {
  std::string_view key;
  std::string_view display_name;
  std::string_view server_mailbox;
  std::uint16_t icon;
};

// Rows follow the enum's order, and reordering either one breaks every lookup. Inbox and Starred
// share a mailbox, so that column alone does not identify a role.
constexpr std::array<RoleInfo, 7> kRoles = {{
    {"inbox", "Inbox", "INBOX", 80},
    {"starred", "Starred", "INBOX", 54},
    {"sent", "Sent", "Sent", 81},
    {"drafts", "Drafts", "Drafts", 49},
    {"archive", "Archive", "Archive", 36},
    {"trash", "Trash", "Trash", 78},
    {"junk", "Junk", "Junk", 86},
}};

const RoleInfo& info(FolderRole role) {
  return kRoles[static_cast<std::size_t>(role)];
}

}  // namespace

std::string_view folder_key(FolderRole role) {
  return info(role).key;
}
std::string_view folder_display_name(FolderRole role) {
  return info(role).display_name;
}
std::string_view folder_server_mailbox(FolderRole role) {
  return info(role).server_mailbox;
}
std::uint16_t folder_icon(FolderRole role) {
  return info(role).icon;
}

std::optional<FolderRole> parse_folder_role(std::string_view key) {
  for (std::size_t i = 0; i < kRoles.size(); ++i) {
    if (kRoles[i].key == key) return static_cast<FolderRole>(i);
  }
  return std::nullopt;
}

}  // namespace mail
