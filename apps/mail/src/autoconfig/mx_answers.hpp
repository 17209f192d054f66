#pragma once
// The mail exchangers of a DNS-over-HTTPS JSON answer and the known provider behind them. The
// answer comes from the network: anything unexpected is skipped, never trusted.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "autoconfig/discovered_settings.hpp"

namespace mail::autoconfig {

// The MX records (type 15) of the "Answer" array, in the resolver's order; entries whose data is
// not "<preference> <host>" with a u16 preference are skipped. Not JSON: none.
std::vector<MxCandidate> parse_doh_mx_answers(std::string_view text);

// The provider of the most preferred exchanger it recognises (lowest preference first; equal
// ones keep their order).
std::optional<KnownProvider> pick_provider_from_mx(std::span<const MxCandidate> candidates);

}  // namespace mail::autoconfig
