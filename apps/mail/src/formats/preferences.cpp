/*
 * Maps the composer choice to the stored compose_format string and back, and turns the local
 * preferences file's text into that choice through the JSON codec defined at the end.
 */
#include "formats/preferences.hpp"

namespace mail {

LocalPreferences LocalPreferences::for_composer(bool plain_text) {
  return LocalPreferences{plain_text ? "text" : "html"};
}

bool is_text_format(std::string_view compose_format) {
  return compose_format == "text";
}

bool plain_compose_from_text(std::string_view file_text) {
  auto preferences = base::json::from_text<LocalPreferences>(file_text);
  // Both a failed parse and any stored value other than "text" land on false.
  return preferences && is_text_format(preferences->compose_format);
}

}  // namespace mail

base::json::Value base::json::Codec<mail::LocalPreferences>::write(
    const mail::LocalPreferences& preferences) {
  return ObjectWriter().field("compose_format", preferences.compose_format).done();
}

std::expected<mail::LocalPreferences, std::string> base::json::Codec<mail::LocalPreferences>::read(
    const Value& v) {
  auto f = Fields::open(v, {"compose_format"}, ArrayForm::accepted);
  if (!f) return std::unexpected(f.error());
  // A file without compose_format fails the read. Through plain_compose_from_text, such a file
  // then selects the rich-text composer.
  auto format = f->required<std::string>("compose_format");
  if (!format) return std::unexpected(format.error());
  return mail::LocalPreferences{std::move(*format)};
}
