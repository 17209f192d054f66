#pragma once
// The local preferences file "mail-local.json": which composer opens.
#include <expected>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace mail {

inline constexpr std::string_view kLocalPreferencesFileName = "mail-local.json";

struct LocalPreferences {
  std::string compose_format;  // "html" (rich-text composer) or "text" (plain-text composer)

  // What is written: always "html" or "text".
  static LocalPreferences for_composer(bool plain_text);
  bool operator==(const LocalPreferences&) const = default;
};

// Exactly "text" selects the plain-text composer; every other value the rich-text one.
bool is_text_format(std::string_view compose_format);

// Whether the file's text selects the plain-text composer. Text that does not parse as
// LocalPreferences selects the rich-text composer, silently.
bool plain_compose_from_text(std::string_view file_text);

}  // namespace mail

template <>
struct base::json::Codec<mail::LocalPreferences> {
  static Value write(const mail::LocalPreferences& preferences);
  static std::expected<mail::LocalPreferences, std::string> read(const Value& v);
};
