/*
 * This splits at the first "@": "a@b@c" gives "b@c", and "a@" gives an empty domain.
 */
#include "autoconfig/ascii_text.hpp"

namespace mail::autoconfig {

std::optional<std::string_view> domain_of(std::string_view email) {
  const auto at = email.find('@');
  if (at == std::string_view::npos) return std::nullopt;
  return email.substr(at + 1);
}

}  // namespace mail::autoconfig
