#pragma once
// The dates the panes show. Times are whole minutes since 1970-01-01 00:00; no time-zone offset is
// applied anywhere.
#include <cstdint>
#include <string>

namespace mail::draw {

// "Mar 4, 2026, 09:05": the reader's headers and reply quotes.
std::string format_full_date(std::int64_t minutes);
// The list's date against `now`: the time of day today, "Yesterday", a weekday within the week,
// else month and day.
std::string format_list_date(std::int64_t minutes, std::int64_t now);

}  // namespace mail::draw
