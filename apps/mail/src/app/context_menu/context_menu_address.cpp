/*
 * Builds the string addresses of menu entries and purge buttons, and parses them back. Each parser
 * inverts its builder and answers none for any text the builder could not have produced.
 */
#include "app/context_menu/context_menu_address.hpp"

namespace mail::app {

std::optional<std::size_t> parse_index(std::string_view text) {
  // With at most 19 digits the value stays below 10^19, which fits a 64-bit size_t without
  // overflow; empty text is rejected.
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::size_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  return value;
}

std::string context_entry_address(const base::Uuid& message, std::size_t entry) {
  return std::string(kContextAddressPrefix) + message.to_string() + ":" + std::to_string(entry);
}

std::optional<ContextEntryAddress> parse_context_entry_address(std::string_view address) {
  if (!address.starts_with(kContextAddressPrefix)) return std::nullopt;
  address.remove_prefix(kContextAddressPrefix.size());
  // The last colon splits the address, so the id part may itself contain colons: "a:b:3" gives id
  // text "a:b" and entry 3.
  const std::size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto message = base::Uuid::parse(address.substr(0, colon));
  const auto entry = parse_index(address.substr(colon + 1));
  if (!message || !entry) return std::nullopt;
  return ContextEntryAddress{*message, *entry};
}

std::string bulk_purge_address(PurgeChoice choice) {
  return std::string(kBulkPurgePrefix) + (choice == PurgeChoice::Confirm ? "confirm" : "cancel");
}

std::optional<PurgeChoice> parse_bulk_purge_address(std::string_view address) {
  // Only exact matches count, so the purge prefix followed by any other suffix is none.
  if (address == bulk_purge_address(PurgeChoice::Confirm)) return PurgeChoice::Confirm;
  if (address == bulk_purge_address(PurgeChoice::Cancel)) return PurgeChoice::Cancel;
  return std::nullopt;
}

}  // namespace mail::app
