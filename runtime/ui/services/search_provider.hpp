#pragma once
// What an application hands the toolkit's search: a named provider that answers queries, in full
// or page by page, and turns a result's action address back into one of its action resources.
// The toolkit may call a provider from any thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "actions/resource.hpp"
#include "ui/services/search_catalog.hpp"

namespace zelk_ui::search::provider {

class SearchProvider {
 public:
  virtual ~SearchProvider() = default;

  // A sentence shown under the provider's name in search settings; none by default.
  virtual std::optional<std::string> description() const { return std::nullopt; }
  virtual std::string name() const = 0;
  // (providers behind this one, entries searched).
  virtual std::pair<std::size_t, std::size_t> stats() const = 0;
  virtual bool cursor_is_current(const SearchCursor& cursor) const = 0;
  virtual std::vector<SearchResult> search(std::string_view text) const = 0;
  virtual std::vector<SearchResult> search_limited(std::string_view text,
                                                   std::size_t limit) const = 0;
  virtual SearchPage query_page(std::string_view text, std::optional<SearchCursor> cursor,
                                std::size_t page_size, std::size_t limit) const = 0;
  virtual std::optional<zelk_actions::Resource> open(const ActionAddress& address) const = 0;
};

}  // namespace zelk_ui::search::provider
