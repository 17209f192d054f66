#pragma once
// The provider "Mail" the application hands the toolkit's search. Holds its own references to
// the index's handles; every operation may run on any thread.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "search_provider/mail_search_index.hpp"
#include "ui/services/search_provider.hpp"

namespace mail::search_provider {

// The first page of the trimmed text's matches, at most min(limit, 256); nothing for a blank
// text or a zero limit, without asking the catalogue.
std::vector<zelk_ui::search::provider::SearchResult> search_catalog(
    const zelk_ui::search::provider::SearchCatalog& catalog, std::string_view text,
    std::size_t limit);

class MailSearchProvider final : public zelk_ui::search::provider::SearchProvider {
 public:
  explicit MailSearchProvider(const MailSearchIndex& index);

  std::string name() const override;
  // (1, entries in the catalogue).
  std::pair<std::size_t, std::size_t> stats() const override;
  bool cursor_is_current(const zelk_ui::search::provider::SearchCursor& cursor) const override;
  std::vector<zelk_ui::search::provider::SearchResult> search(std::string_view text) const override;
  std::vector<zelk_ui::search::provider::SearchResult> search_limited(
      std::string_view text, std::size_t limit) const override;
  zelk_ui::search::provider::SearchPage query_page(
      std::string_view text, std::optional<zelk_ui::search::provider::SearchCursor> cursor,
      std::size_t page_size, std::size_t limit) const override;
  // A message as it was at the last rebuild, or a role folder without its draft; none for
  // anything else.
  std::optional<zelk_actions::Resource> open(
      const zelk_ui::search::provider::ActionAddress& address) const override;

 private:
  std::shared_ptr<zelk_ui::search::provider::SearchCatalog> catalog_;
  std::shared_ptr<AddressIndex> addresses_;
  std::shared_ptr<SearchStatus> status_;
};

}  // namespace mail::search_provider
