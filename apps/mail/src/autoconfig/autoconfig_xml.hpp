#pragma once
// Reading a mail autoconfiguration document (the config-v1.1 format) by scanning its text: no
// XML library and no entity decoding, since only a few plain values are wanted. The text comes
// from the network: every function is total, bounded by the input's length, and never reads
// past it.
#include <optional>
#include <string_view>

#include "autoconfig/discovered_settings.hpp"

namespace mail::autoconfig {

// The first IMAP incomingServer and SMTP outgoingServer; both need a host name. The display name
// comes from the first emailProvider's displayName when not blank.
std::optional<DiscoveredSettings> parse_autoconfig_xml(std::string_view text);

// hostname, port (0 unless it reads as a u16), socketType (anything but PLAIN, NONE or nothing
// is TLS) and the first authentication ("oauth" in it means OAuth).
ProviderSettings parse_server_element(std::string_view body);

// The body of the first `tag` element whose start tag holds `value` in double or single quotes
// (any element when `value` is empty). A self-closing element has an empty body; an element
// without a closing tag has none.
std::optional<std::string_view> xml_find_element(std::string_view text, std::string_view tag,
                                                 std::string_view value);

// The trimmed text between the first "<tag>" and the next "</tag>"; empty when missing.
std::string_view xml_element_text(std::string_view text, std::string_view tag);

}  // namespace mail::autoconfig
