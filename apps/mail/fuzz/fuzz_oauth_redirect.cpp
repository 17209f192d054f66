/*
 * Feeds the same bytes to the sign-in redirect parser and to the token response parser. An error
 * text shown from a redirect must be valid UTF-8 with no C0 or C1 control, and an accepted token
 * response needs a non-empty access token with no control byte.
 */
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.hpp"
#include "mail_connection/server_text.hpp"
#include "oauth/redirect_request.hpp"
#include "oauth/token_endpoint.hpp"

// Everything a browser or a token endpoint sends through the sign-in parsers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto request = mail::oauth::parse_redirect_request(text)) {
    if (const auto* error = std::get_if<mail::oauth::RedirectError>(&*request)) {
      const std::string shown = mail::display_text(error->error, 100);
      // The 100 given to display_text is the bound checked here, counted in code points rather
      // than bytes.
      if (!base::utf8::is_valid(shown) || base::utf8::count(shown) > 100) std::abort();
      for (const char32_t c : base::utf8::decode(shown)) {
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) std::abort();
      }
    }
  }
  if (const auto tokens = mail::oauth::parse_token_response(text)) {
    if (tokens->access_token.empty()) std::abort();
    for (const char c : tokens->access_token) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
    }
  }
  return 0;
}
