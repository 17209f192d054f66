/*
 * Turns a resolver's JSON answer into MX candidates and picks the provider behind them.
 * parse_doh_mx_answers keeps only well-formed MX entries and skips the rest one by one.
 * pick_provider_from_mx orders the candidates by preference, then asks provider_from_mx_host about
 * each host in turn.
 */
#include "autoconfig/mx_answers.hpp"

#include <algorithm>
#include <charconv>
#include <string>

#include "autoconfig/provider_presets.hpp"
#include "base/ascii.hpp"
#include "base/json.hpp"

namespace mail::autoconfig {
namespace {

constexpr int kMxType = 15;

// The whole text must be digits that fit in 16 bits: "10" gives 10, while "10a", "-1" and "70000"
// give nothing.
std::optional<std::uint16_t> parse_preference(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > 0xffff) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

bool is_mx_type(const base::json::Value& type) {
  // Only an integer type counts. A type written as a JSON string is skipped.
  return type.is_number_integer() && type.get<std::int64_t>() == kMxType;
}

}  // namespace

std::vector<MxCandidate> parse_doh_mx_answers(std::string_view text) {
  const auto parsed = base::json::parse(text);
  // Text that is not JSON, or JSON that is not an object, yields no candidates rather than an
  // error.
  if (!parsed || !parsed->is_object()) return {};
  const auto answers = parsed->find("Answer");
  if (answers == parsed->end() || !answers->is_array()) return {};

  std::vector<MxCandidate> candidates;
  for (const auto& answer : *answers) {
    if (!answer.is_object()) continue;
    const auto type = answer.find("type");
    const auto data = answer.find("data");
    if (type == answer.end() || !is_mx_type(*type)) continue;
    if (data == answer.end() || !data->is_string()) continue;
    // The data reads "<preference> <host>", e.g. " 10 mx.example.org. " gives preference 10 and
    // host "mx.example.org.". The trailing dot is left for provider_from_mx_host to strip.
    const std::string_view record = base::ascii::trim(data->get_ref<const std::string&>());
    const auto space = record.find(' ');
    // A record without a space has no host and is skipped.
    if (space == std::string_view::npos) continue;
    const auto preference = parse_preference(record.substr(0, space));
    if (!preference) continue;
    candidates.push_back({*preference, std::string(base::ascii::trim(record.substr(space + 1)))});
  }
  return candidates;
}

std::optional<KnownProvider> pick_provider_from_mx(std::span<const MxCandidate> candidates) {
  // Sorted on a copy, so the caller's span is untouched. The sort is stable, so equal preferences
  // keep the resolver's order.
  std::vector<MxCandidate> ordered(candidates.begin(), candidates.end());
  std::ranges::stable_sort(ordered, {}, &MxCandidate::preference);
  for (const MxCandidate& candidate : ordered) {
    // The first recognised host wins, so an unknown exchanger with a better preference does not
    // hide a known one behind it.
    if (const auto provider = provider_from_mx_host(candidate.host)) return provider;
  }
  return std::nullopt;
}

}  // namespace mail::autoconfig
