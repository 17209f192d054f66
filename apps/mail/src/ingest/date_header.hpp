#pragma once
// RFC 5322 3.3 dates, leniently: optional weekday, day, month name, year (two-digit years as
// RFC 5322 4.3 reads them), time with optional seconds, numeric or named zone. Dates before
// 1970 are kept.
#include <cstdint>
#include <optional>
#include <string_view>

namespace mail::ingest {

// Seconds since the Unix epoch with the zone offset applied; absent when the text is no date.
std::optional<std::int64_t> parse_date_header(std::string_view value);

}  // namespace mail::ingest
