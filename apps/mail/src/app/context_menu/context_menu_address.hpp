#pragma once
// The semantic addresses of the menu entries and the purge dialog's buttons: what the
// accessibility tree gives them and what comes back when assistive technology activates them.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/uuid.hpp"

namespace mail::app {

inline constexpr std::string_view kContextAddressPrefix = "mail.context:";
inline constexpr std::string_view kBulkPurgePrefix = "mail.bulk-purge:";

struct ContextEntryAddress {
  base::Uuid message;
  std::size_t entry = 0;
};

// "mail.context:{message id}:{entry index}".
std::string context_entry_address(const base::Uuid& message, std::size_t entry);
std::optional<ContextEntryAddress> parse_context_entry_address(std::string_view address);

enum class PurgeChoice : std::uint8_t { Confirm, Cancel };
std::string bulk_purge_address(PurgeChoice choice);
std::optional<PurgeChoice> parse_bulk_purge_address(std::string_view address);

// An unsigned decimal number of at most 19 digits; anything else is absent.
std::optional<std::size_t> parse_index(std::string_view text);

}  // namespace mail::app
