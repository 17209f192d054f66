/*
 * Pulls an IMAP and an SMTP server out of autoconfiguration text by plain substring search.
 * parse_autoconfig_xml finds each server element with xml_find_element, then reads its children
 * with parse_server_element, which reads each value through xml_element_text. It builds a result
 * only when both hosts are present. Nothing is decoded, so entities are left as written, and a
 * child tag that carries attributes is not found.
 */
#include "autoconfig/autoconfig_xml.hpp"

#include <charconv>
#include <string>

#include "base/ascii.hpp"

namespace mail::autoconfig {
namespace {

// These are the characters that may follow a tag name. Without this check, a search for
// "<incomingServer" would also match "<incomingServers".
bool ends_tag_name(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '/' || c == '>';
}

// The quoted value is looked for anywhere in the start tag, not in one named attribute, so any
// attribute holding "imap" in quotes matches.
bool quotes(std::string_view start_tag, std::string_view value) {
  const std::string doubled = "\"" + std::string(value) + "\"";
  const std::string single = "'" + std::string(value) + "'";
  return start_tag.find(doubled) != std::string_view::npos ||
         start_tag.find(single) != std::string_view::npos;
}

// Any text that is not wholly decimal digits, or that exceeds 65535, gives 0: "993" gives 993,
// while "70000" and "x" give 0.
std::uint16_t parse_port(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > 0xffff) return 0;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<std::string_view> xml_find_element(std::string_view text, std::string_view tag,
                                                 std::string_view value) {
  const std::string open = "<" + std::string(tag);
  const std::string close = "</" + std::string(tag) + ">";
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(open, from);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t name_end = at + open.size();
    // Stops when the name reaches the end of the text, so text[name_end] below is never read out
    // of range.
    if (name_end >= text.size()) return std::nullopt;
    if (!ends_tag_name(text[name_end])) {
      from = name_end;
      continue;
    }
    const std::size_t tag_end = text.find('>', name_end);
    if (tag_end == std::string_view::npos) return std::nullopt;
    const std::string_view start_tag = text.substr(at, tag_end + 1 - at);
    // A start tag without the value, such as an incomingServer of another type, is skipped, and
    // the search resumes after it.
    if (!value.empty() && !quotes(start_tag, value)) {
      from = tag_end + 1;
      continue;
    }
    // "<incomingServer type="imap"/>" has nothing inside; reading on to the next closing tag
    // would take a later element's servers for this one.
    if (text[tag_end - 1] == '/') return text.substr(tag_end + 1, 0);
    const std::size_t body_start = tag_end + 1;
    const std::size_t body_end = text.find(close, body_start);
    // An element that is never closed gives nothing, rather than the rest of the text.
    if (body_end == std::string_view::npos) return std::nullopt;
    return text.substr(body_start, body_end - body_start);
  }
}

std::string_view xml_element_text(std::string_view text, std::string_view tag) {
  const std::string open = "<" + std::string(tag) + ">";
  const std::string close = "</" + std::string(tag) + ">";
  const std::size_t at = text.find(open);
  if (at == std::string_view::npos) return {};
  const std::size_t start = at + open.size();
  const std::size_t end = text.find(close, start);
  if (end == std::string_view::npos) return {};
  // The result is empty both when the element is missing and when it is blank; callers cannot tell
  // these apart.
  return base::ascii::trim(text.substr(start, end - start));
}

ProviderSettings parse_server_element(std::string_view body) {
  ProviderSettings server;
  server.host = std::string(xml_element_text(body, "hostname"));
  server.port = parse_port(xml_element_text(body, "port"));
  const std::string socket = base::ascii::to_upper(xml_element_text(body, "socketType"));
  // A missing socketType counts as plain, and every other named type counts as TLS.
  server.tls = !(socket.empty() || socket == "PLAIN" || socket == "NONE");
  server.oauth = base::ascii::to_lower(xml_element_text(body, "authentication")).find("oauth") !=
                 std::string::npos;
  return server;
}

std::optional<DiscoveredSettings> parse_autoconfig_xml(std::string_view text) {
  const auto incoming = xml_find_element(text, "incomingServer", "imap");
  if (!incoming) return std::nullopt;
  const auto outgoing = xml_find_element(text, "outgoingServer", "smtp");
  if (!outgoing) return std::nullopt;
  const ProviderSettings imap = parse_server_element(*incoming);
  const ProviderSettings smtp = parse_server_element(*outgoing);
  // Both servers need a host; a port of 0 is passed on as it is.
  if (imap.host.empty() || smtp.host.empty()) return std::nullopt;

  DiscoveredSettings settings;
  settings.imap_host = imap.host;
  settings.smtp_host = smtp.host;
  if (const auto provider = xml_find_element(text, "emailProvider", "")) {
    const std::string_view name = xml_element_text(*provider, "displayName");
    if (!name.empty()) settings.display_name = std::string(name);
  }
  settings.imap_port = imap.port;
  settings.smtp_port = smtp.port;
  settings.imap_tls = imap.tls;
  settings.smtp_tls = smtp.tls;
  // OAuth on either server marks the whole account as OAuth.
  settings.oauth = imap.oauth || smtp.oauth;
  return settings;
}

}  // namespace mail::autoconfig
