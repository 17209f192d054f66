#pragma once
// What provider discovery finds for an address: one server read from an autoconfiguration
// document (`ProviderSettings`), the pair of servers handed to the setup sheet
// (`DiscoveredSettings`), the large providers known by name (`KnownProvider`) and one mail
// exchanger of a DNS answer (`MxCandidate`). Plain values, any thread.
#include <cstdint>
#include <optional>
#include <string>

namespace mail::autoconfig {

struct ProviderSettings {
  std::string host;
  std::uint16_t port = 0;  // 0 when missing or not a number
  bool tls = false;
  bool oauth = false;

  bool operator==(const ProviderSettings&) const = default;
};

struct DiscoveredSettings {
  std::string imap_host;
  std::string smtp_host;
  std::optional<std::string> display_name;
  std::uint16_t imap_port = 0;
  std::uint16_t smtp_port = 0;
  bool imap_tls = true;
  bool smtp_tls = true;
  bool oauth = false;  // the provider signs in with OAuth

  bool operator==(const DiscoveredSettings&) const = default;
};

// "No provider" is an empty optional wherever one of these is answered.
enum class KnownProvider : std::uint8_t {
  Google = 0,
  Microsoft = 1,
  Yahoo = 2,
  Fastmail = 3,
  iCloud = 4
};

struct MxCandidate {
  std::uint16_t preference = 0;
  std::string host;

  bool operator==(const MxCandidate&) const = default;
};

}  // namespace mail::autoconfig
