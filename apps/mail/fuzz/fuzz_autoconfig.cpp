#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "autoconfig/autoconfig_xml.hpp"
#include "autoconfig/mx_answers.hpp"

// Everything an autoconfiguration server or a DNS-over-HTTPS resolver sends through the
// discovery scanners. What they take must come from the text itself.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto settings = mail::autoconfig::parse_autoconfig_xml(text)) {
    if (settings->imap_host.empty() || settings->smtp_host.empty()) std::abort();
    if (text.find(settings->imap_host) == std::string_view::npos) std::abort();
    if (text.find(settings->smtp_host) == std::string_view::npos) std::abort();
  }
  const auto candidates = mail::autoconfig::parse_doh_mx_answers(text);
  if (!candidates.empty() && text.find("Answer") == std::string_view::npos) std::abort();
  (void)mail::autoconfig::pick_provider_from_mx(candidates);
  return 0;
}
