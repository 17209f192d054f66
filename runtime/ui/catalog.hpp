#pragma once
// The embedded message catalogue: user-facing texts by key, written in Fluent syntax
// (`key = text`, placeables `{ $name }`). Placeables are substituted without Unicode isolation
// marks. The revision changes whenever the catalogue's texts may have changed, so that caches
// of measured labels know when to measure again.
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelk_ui {

using MessageArgs = std::vector<std::pair<std::string, std::string>>;

class EmbeddedCatalog {
 public:
  EmbeddedCatalog() = default;

  // A catalogue holding the program's own `ftl` for `locale`, with that locale selected. The texts
  // are compiled into the program, so a resource that does not parse stops it.
  static EmbeddedCatalog with_messages(std::string_view locale, std::string_view ftl);

  // Adds (or replaces) the messages of `locale`; an error names the first bad line.
  std::expected<void, std::string> add_resource(std::string_view locale, std::string_view ftl);
  bool set_locale(std::string_view locale);
  const std::string& locale() const { return locale_; }
  std::uint64_t revision() const { return revision_; }

  // The text of `key`; the key itself when the catalogue has no such message.
  std::string t(std::string_view key) const;
  // As `t`, with every `{ $name }` replaced by its argument; a missing argument stays as `{$name}`.
  std::string t_args(std::string_view key, const MessageArgs& args) const;
  bool contains(std::string_view key) const;
  std::vector<std::string> keys() const;

 private:
  std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> locales_;
  std::string locale_;
  std::uint64_t revision_ = 1;
};

}  // namespace zelk_ui
