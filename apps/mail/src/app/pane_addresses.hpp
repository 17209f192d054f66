#pragma once
// The semantic addresses of the panes' controls: the sidebar's accounts and folders, the list's
// bulk toolbar and rows, and the reader's buttons. The panes write them into the accessibility
// tree; they come back from assistive technology and automation, so they are read strictly: the
// exact texts the tree gives, message ids in their lowercase hyphenated form, indexes as plain
// unsigned decimals. Anything else is not an address.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "base/uuid.hpp"
#include "records/folder_role.hpp"
#include "state/message_command.hpp"

namespace mail::app {

inline constexpr std::string_view kReaderAddressPrefix = "mail.reader:";
inline constexpr std::string_view kAccountAddressPrefix = "mail.account:";
inline constexpr std::string_view kFolderAddressPrefix = "mail.folder:";
inline constexpr std::string_view kBulkAddressPrefix = "mail.bulk:";
inline constexpr std::string_view kMessageAddressPrefix = "mail.message:";

// "mail.reader:{id}:reply|archive|delete|star|read".
struct ReaderCommandAddress {
  base::Uuid message;
  MessageCommand command = MessageCommand::Reply;
};
// "mail.reader:{id}:save-attachment:{index}".
struct SaveAttachmentAddress {
  base::Uuid message;
  std::size_t index = 0;
};
// "mail.account:{index in the account list}".
struct AccountAddress {
  std::size_t account = 0;
};
// "mail.folder:{account index}:{folder key}".
struct FolderAddress {
  std::size_t account = 0;
  FolderRole role = FolderRole::Inbox;
};
// "mail.bulk:{verb}".
enum class BulkVerb : std::uint8_t { Toggle, SelectAll, Archive, Delete, Read, Unread, Purge };
struct BulkAddress {
  BulkVerb verb = BulkVerb::Toggle;
};
// "mail.message:{id}".
struct MessageAddress {
  base::Uuid message;
};

using PaneAddress = std::variant<ReaderCommandAddress, SaveAttachmentAddress, AccountAddress,
                                 FolderAddress, BulkAddress, MessageAddress>;

// Whether the address starts with one of the five prefixes above, parsable or not.
bool is_pane_address(std::string_view address);
std::optional<PaneAddress> parse_pane_address(std::string_view address);

}  // namespace mail::app
