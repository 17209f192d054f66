#pragma once
// The check an address passes before it goes into an SMTP envelope: user "@" domain, a
// dot-atom user part (RFC 5322 3.2.3; UTF-8 allowed) and a domain of host-name labels or an
// address literal. Quoted user parts are refused.
#include <expected>
#include <string>
#include <string_view>

namespace mail::smtp {

// Nothing, or a short description of what is wrong.
std::expected<void, std::string> check_mail_address(std::string_view address);

}  // namespace mail::smtp
