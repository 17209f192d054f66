/*
 * Checks that text is a bare mail address. The user part must be dot-separated atext of at most 64
 * bytes, then comes '@', then either a dot-separated host name of at most 255 bytes or a bracketed
 * address literal. The last '@' splits the two parts, so any earlier '@' falls in the user part
 * and fails atext.
 */
#include "smtp/mail_address.hpp"

#include "base/utf8.hpp"

namespace mail::smtp {

namespace {

constexpr std::size_t kMaxUser = 64;     // RFC 5321 4.5.3.1.1
constexpr std::size_t kMaxDomain = 255;  // RFC 5321 4.5.3.1.2

// ASCII ranges only, so the result does not depend on the locale.
bool is_alnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// RFC 5322 3.2.3 atext, plus any non-ASCII byte of valid UTF-8 (RFC 6532).
bool is_atext(unsigned char c) {
  return is_alnum(c) || c >= 0x80 ||
         std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) !=
             std::string_view::npos;
}

// Pieces between dots are non-empty and made of allowed bytes.
template <typename Allowed>
bool is_dot_separated(std::string_view text, Allowed allowed) {
  // Rejects "a..b", ".a" and "a."; a single piece such as "localhost" passes.
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  if (text.find("..") != text.npos) return false;
  for (const char c : text) {
    if (c != '.' && !allowed(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool is_address_literal(std::string_view domain) {
  // The shortest literal is three bytes, as in "[1]". Inside the brackets only letters, digits,
  // '.' and ':' are accepted, so "[::1]" passes.
  if (domain.size() < 3 || domain.front() != '[' || domain.back() != ']') return false;
  for (const char c : domain.substr(1, domain.size() - 2)) {
    const auto b = static_cast<unsigned char>(c);
    if (!is_alnum(b) && c != '.' && c != ':') return false;
  }
  return true;
}

}  // namespace

std::expected<void, std::string> check_mail_address(std::string_view address) {
  const std::size_t at = address.rfind('@');
  // There must be at least one byte on each side of the last '@'.
  if (at == address.npos || at == 0 || at + 1 == address.size()) {
    return std::unexpected(std::string("missing domain or user"));
  }
  // Validity is checked on the whole address before the parts, so the bytes of 0x80 and above
  // accepted later all belong to valid sequences.
  if (!base::utf8::is_valid(address)) return std::unexpected(std::string("invalid UTF-8"));
  const std::string_view user = address.substr(0, at);
  const std::string_view domain = address.substr(at + 1);
  if (user.size() > kMaxUser || !is_dot_separated(user, is_atext)) {
    return std::unexpected(std::string("invalid email user"));
  }
  const bool host_name = is_dot_separated(
      domain, [](unsigned char c) { return is_alnum(c) || c == '-' || c >= 0x80; });
  if (domain.size() > kMaxDomain || (!host_name && !is_address_literal(domain))) {
    return std::unexpected(std::string("invalid email domain"));
  }
  return {};
}

}  // namespace mail::smtp
