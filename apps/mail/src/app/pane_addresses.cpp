/*
 * Reads the addresses the panes write into the accessibility tree back into a PaneAddress.
 * parse_pane_address tries each prefix in turn and passes the text after it to a parser for that
 * kind. Message ids must match their canonical text exactly, and indexes and folder keys go
 * through parse_index and parse_folder_role. Any part that fails makes the whole address fail, so
 * no partly filled address is ever returned. is_pane_address only tests the prefix, so an address
 * can belong to the panes and still not parse.
 */
#include "app/pane_addresses.hpp"

#include <array>
#include <utility>

#include "app/context_menu/context_menu_address.hpp"

namespace mail::app {
namespace {

// Only the form the tree writes: a second spelling of one id would be a second address.
std::optional<base::Uuid> parse_message_id(std::string_view text) {
  // Text that parses but differs from what to_string writes back is refused. For example, an
  // upper-case spelling is refused even if parse accepts it, so each message has exactly one
  // address.
  const auto id = base::Uuid::parse(text);
  if (!id || id->to_string() != text) return std::nullopt;
  return id;
}

std::optional<PaneAddress> parse_reader(std::string_view rest) {
  // The rest is "{id}:{action}". A canonical UUID holds hyphens but no colon, so the first colon
  // ends the id.
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto message = parse_message_id(rest.substr(0, colon));
  if (!message) return std::nullopt;
  const std::string_view action = rest.substr(colon + 1);
  // This is tested before the verbs because the action carries an index after a second colon. For
  // example, "save-attachment:2" gives index 2, while an index that parse_index refuses fails the
  // whole address.
  constexpr std::string_view kSave = "save-attachment:";
  if (action.starts_with(kSave)) {
    const auto index = parse_index(action.substr(kSave.size()));
    if (!index) return std::nullopt;
    return SaveAttachmentAddress{*message, *index};
  }
  static constexpr std::array<std::pair<std::string_view, MessageCommand>, 5> kVerbs = {{
      {"reply", MessageCommand::Reply},
      {"archive", MessageCommand::Archive},
      {"delete", MessageCommand::Delete},
      {"star", MessageCommand::ToggleStar},
      {"read", MessageCommand::ToggleRead},
  }};
  // Verbs match only as whole texts, so "Reply" or "reply-all" give nothing. "star" and "read"
  // become the toggle commands.
  for (const auto& [verb, command] : kVerbs) {
    if (action == verb) return ReaderCommandAddress{*message, command};
  }
  return std::nullopt;
}

std::optional<PaneAddress> parse_folder(std::string_view rest) {
  // The rest is "{account index}:{folder key}". Both halves are parsed before either is checked,
  // and the address fails if either one is refused.
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto account = parse_index(rest.substr(0, colon));
  const auto role = parse_folder_role(rest.substr(colon + 1));
  if (!account || !role) return std::nullopt;
  return FolderAddress{*account, *role};
}

std::optional<PaneAddress> parse_bulk(std::string_view verb) {
  static constexpr std::array<std::pair<std::string_view, BulkVerb>, 7> kVerbs = {{
      {"toggle", BulkVerb::Toggle},
      {"select-all", BulkVerb::SelectAll},
      {"archive", BulkVerb::Archive},
      {"delete", BulkVerb::Delete},
      {"read", BulkVerb::Read},
      {"unread", BulkVerb::Unread},
      {"purge", BulkVerb::Purge},
  }};
  // Exact match only; for example, "select-all" gives SelectAll, and any unlisted verb gives
  // nothing.
  for (const auto& [text, value] : kVerbs) {
    if (verb == text) return BulkAddress{value};
  }
  return std::nullopt;
}

}  // namespace

bool is_pane_address(std::string_view address) {
  // Only the prefix is tested. "mail.reader:" with nothing after it counts as a pane address even
  // though parse_pane_address refuses it.
  for (const std::string_view prefix :
       {kReaderAddressPrefix, kAccountAddressPrefix, kFolderAddressPrefix, kBulkAddressPrefix,
        kMessageAddressPrefix}) {
    if (address.starts_with(prefix)) return true;
  }
  return false;
}

std::optional<PaneAddress> parse_pane_address(std::string_view address) {
  // Returns the text after the prefix only when the address starts with it. No prefix is the start
  // of another, so the order of the tests below decides nothing. Once a prefix matches, a
  // malformed remainder fails outright and no later prefix is tried.
  const auto after = [&](std::string_view prefix) -> std::optional<std::string_view> {
    if (!address.starts_with(prefix)) return std::nullopt;
    return address.substr(prefix.size());
  };
  if (auto rest = after(kReaderAddressPrefix)) return parse_reader(*rest);
  if (auto rest = after(kAccountAddressPrefix)) {
    // For example, "mail.account:1" gives AccountAddress{1}. Whether that account exists is not
    // checked here.
    const auto account = parse_index(*rest);
    if (!account) return std::nullopt;
    return AccountAddress{*account};
  }
  if (auto rest = after(kFolderAddressPrefix)) return parse_folder(*rest);
  if (auto rest = after(kBulkAddressPrefix)) return parse_bulk(*rest);
  if (auto rest = after(kMessageAddressPrefix)) {
    const auto message = parse_message_id(*rest);
    if (!message) return std::nullopt;
    return MessageAddress{*message};
  }
  return std::nullopt;
}

}  // namespace mail::app
