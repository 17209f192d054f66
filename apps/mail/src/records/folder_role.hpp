#pragma once
// The seven fixed folders. Starred is a view (every starred message outside Trash); only on the
// server does it map to the Inbox mailbox's flagged messages.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace mail {

enum class FolderRole : std::uint8_t { Inbox, Starred, Sent, Drafts, Archive, Trash, Junk };

inline constexpr std::array<FolderRole, 7> kAllFolderRoles = {
    FolderRole::Inbox,   FolderRole::Starred, FolderRole::Sent, FolderRole::Drafts,
    FolderRole::Archive, FolderRole::Trash,   FolderRole::Junk};

// "inbox", "starred", ...: the folder's name in actions, addresses and the local document.
std::string_view folder_key(FolderRole role);
// "Inbox", "Starred", ...: what the window, status lines and search show.
std::string_view folder_display_name(FolderRole role);
// The IMAP mailbox the engine selects for the role.
std::string_view folder_server_mailbox(FolderRole role);
// The toolkit icon number of the role.
std::uint16_t folder_icon(FolderRole role);
// Exactly the seven keys, byte for byte; anything else is absent.
std::optional<FolderRole> parse_folder_role(std::string_view key);

}  // namespace mail
