/*
 * Serves the "Mail" provider's queries and opens from the handles the index built. Searches and
 * pages go to the catalogue with their text trimmed and every size capped at 256. Opening a hit
 * reads the address index instead of the store. A message address is looked up under the status
 * mutex and then a shared lock on the address index, the order the index header sets, so a rebuild
 * that writes the index under the status mutex is never seen part way. Folder addresses need no
 * lookup, because the role is parsed from the address text.
 */
#include "search_provider/mail_search_provider.hpp"

#include <algorithm>

#include "action_catalog/folder_resource.hpp"
#include "action_catalog/message_resource.hpp"
#include "records/text_trim.hpp"

namespace mail::search_provider {
namespace {

namespace sp = zelk_ui::search::provider;

// Resource prefixes of the two kinds of hit. open matches them against the address's resource text
// and hands on what follows as the message id or the folder role text.
constexpr std::string_view kMessagePrefix = "mail.message:";
constexpr std::string_view kFolderPrefix = "mail.folder:";

}  // namespace

std::vector<sp::SearchResult> search_catalog(const sp::SearchCatalog& catalog,
                                             std::string_view text, std::size_t limit) {
  const std::string_view trimmed = trim_text(text);
  // A zero limit or a blank text answers empty without asking the catalogue. Otherwise the page
  // size is 256 and the limit is min(limit, 256), so asking for 1000 returns at most 256 results
  // of the first page.
  if (limit == 0 || trimmed.empty()) return {};
  return catalog
      .query_page(trimmed, std::nullopt, kMaxSearchResults, std::min(limit, kMaxSearchResults))
      .results;
}

MailSearchProvider::MailSearchProvider(const MailSearchIndex& index)
    : catalog_(index.catalog), addresses_(index.addresses), status_(index.status) {}

std::string MailSearchProvider::name() const {
  return std::string(kCatalogName);
}

std::pair<std::size_t, std::size_t> MailSearchProvider::stats() const {
  // One catalogue, and the number of entries it holds at this moment.
  return {1, catalog_->stats().entry_count};
}

bool MailSearchProvider::cursor_is_current(const sp::SearchCursor& cursor) const {
  return catalog_->cursor_is_current(cursor);
}

std::vector<sp::SearchResult> MailSearchProvider::search(std::string_view text) const {
  return search_catalog(*catalog_, text, kMaxSearchResults);
}

std::vector<sp::SearchResult> MailSearchProvider::search_limited(std::string_view text,
                                                                 std::size_t limit) const {
  return search_catalog(*catalog_, text, std::min(limit, kMaxSearchResults));
}

sp::SearchPage MailSearchProvider::query_page(std::string_view text,
                                              std::optional<sp::SearchCursor> cursor,
                                              std::size_t page_size, std::size_t limit) const {
  const std::string_view trimmed = trim_text(text);
  // Unlike search_catalog, a zero limit still reaches the catalogue, and only a blank text
  // short-circuits. Page size and limit are each capped at 256.
  if (trimmed.empty()) return {};
  return catalog_->query_page(trimmed, cursor, std::min(page_size, kMaxSearchResults),
                              std::min(limit, kMaxSearchResults));
}

std::optional<zelk_actions::Resource> MailSearchProvider::open(
    const sp::ActionAddress& address) const {
  // Only the "open" action is served; any other action answers none, even for a well-formed
  // address.
  if (address.action != "open") return std::nullopt;
  const std::string_view resource = address.resource;
  if (resource.starts_with(kMessagePrefix)) {
    std::optional<action_catalog::MessageSummary> summary;
    {
      // Status mutex first, then the address index, as the index header orders. Holding the status
      // mutex keeps out rebuilds, which write the index only under it.
      const std::lock_guard status(status_->lock);
      const std::shared_lock read(addresses_->lock);
      summary = addresses_->summary(resource.substr(kMessagePrefix.size()));
    }
    if (!summary) return std::nullopt;
    return action_catalog::message_resource(*summary);
  }
  if (resource.starts_with(kFolderPrefix)) {
    // A role text that does not parse answers none rather than falling through to the final none.
    const auto role = parse_folder_role(resource.substr(kFolderPrefix.size()));
    if (!role) return std::nullopt;
    return action_catalog::folder_resource(*role, false);
  }
  return std::nullopt;
}

}  // namespace mail::search_provider
