/*
 * Turns the text of a Date header into seconds since the Unix epoch. parse_date_header splits the
 * value into at most 16 tokens and skips a leading non-numeric token as the weekday. It then reads
 * the day, month name, year and time at fixed positions, with the zone as an optional fifth token.
 * The helpers above it check and convert each field, and days_from_civil turns the calendar date
 * into a day count. A bad field gives no value; an unknown zone counts as +0000.
 */
#include "ingest/date_header.hpp"

#include <array>
#include <string>
#include <vector>

#include "base/ascii.hpp"

namespace mail::ingest {
namespace {

// The length is capped at nine digits so the result of to_int always fits in an int (at most
// 999999999). Empty text does not count as a number.
bool all_digits(std::string_view text) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (!base::ascii::is_digit(c)) return false;
  }
  return true;
}

int to_int(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// Days from 1970-01-01 to a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March so the leap day falls at the end of a counted year, and January
  // and February belong to the year before. Example: 1970-01-01 gives y 1969, era 4, yoe 369, doy
  // 306 and doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

unsigned days_in_month(std::int64_t y, unsigned m) {
  constexpr std::array<unsigned, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // m comes from month_number, so it is 1 to 12 and the index is in range.
  return m == 2 && leap ? 29 : kDays[m - 1];
}

std::optional<unsigned> month_number(std::string_view token) {
  constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                        "jul", "aug", "sep", "oct", "nov", "dec"};
  // Only the first three letters count, ignoring case, so "Sep", "sept" and "September" all give
  // 9.
  if (token.size() < 3) return std::nullopt;
  const std::string lower = base::ascii::to_lower(token.substr(0, 3));
  for (unsigned i = 0; i < kMonths.size(); ++i) {
    if (lower == kMonths[i]) return i + 1;
  }
  return std::nullopt;
}

// RFC 5322 4.3 obsolete zones; anything unknown is treated by the caller as +0000.
std::optional<int> zone_minutes(std::string_view token) {
  // token is never empty here, because the tokenizer keeps only non-empty tokens. Example: "+0530"
  // gives hhmm 530, which is 5 * 60 + 30 = 330 minutes. "-0461" is rejected for its minutes.
  if ((token[0] == '+' || token[0] == '-') && token.size() == 5 && all_digits(token.substr(1))) {
    const int hhmm = to_int(token.substr(1));
    if (hhmm % 100 > 59) return std::nullopt;
    const int minutes = (hhmm / 100) * 60 + hhmm % 100;
    return token[0] == '-' ? -minutes : minutes;
  }
  const std::string zone = base::ascii::to_lower(token);
  struct Named {
    std::string_view name;
    int minutes;
  };
  constexpr std::array<Named, 12> kNamed = {{{"ut", 0},
                                             {"gmt", 0},
                                             {"utc", 0},
                                             {"z", 0},
                                             {"est", -300},
                                             {"edt", -240},
                                             {"cst", -360},
                                             {"cdt", -300},
                                             {"mst", -420},
                                             {"mdt", -360},
                                             {"pst", -480},
                                             {"pdt", -420}}};
  for (const auto& named : kNamed) {
    if (zone == named.name) return named.minutes;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> parse_date_header(std::string_view value) {
  std::vector<std::string_view> tokens;
  std::size_t pos = 0;
  // Separators are blanks, commas and line breaks. Once 16 tokens are kept the scan stops, however
  // long the value is.
  while (pos < value.size() && tokens.size() < 16) {
    while (pos < value.size() && (value[pos] == ' ' || value[pos] == '\t' || value[pos] == ',' ||
                                  value[pos] == '\r' || value[pos] == '\n')) {
      ++pos;
    }
    if (pos < value.size() && value[pos] == '(') break;  // trailing comment, e.g. "(UTC)"
    const std::size_t start = pos;
    while (pos < value.size() && value[pos] != ' ' && value[pos] != '\t' && value[pos] != ',' &&
           value[pos] != '\r' && value[pos] != '\n') {
      ++pos;
    }
    if (pos > start) tokens.push_back(value.substr(start, pos - start));
  }

  std::size_t i = 0;
  // Any non-numeric first token is taken as the weekday, whatever its text.
  if (i < tokens.size() && !all_digits(tokens[i])) ++i;  // day of week
  if (tokens.size() < i + 4) return std::nullopt;
  if (!all_digits(tokens[i]) || tokens[i].size() > 2) return std::nullopt;
  const auto day = static_cast<unsigned>(to_int(tokens[i]));
  const auto month = month_number(tokens[i + 1]);
  if (!month || !all_digits(tokens[i + 2]) || tokens[i + 2].size() > 4) return std::nullopt;
  std::int64_t year = to_int(tokens[i + 2]);
  // Two-digit years below 50 become 20xx and the rest 19xx; three-digit years add 1900. So "07" is
  // 2007, "99" is 1999 and "103" is 2003.
  if (tokens[i + 2].size() <= 2) {
    year += year < 50 ? 2000 : 1900;
  } else if (tokens[i + 2].size() == 3) {
    year += 1900;
  }
  // The day is checked against the real month length, so "29 Feb 2001" and "31 Apr 2003" give no
  // date.
  if (day < 1 || day > days_in_month(year, *month)) return std::nullopt;

  // hh:mm[:ss]
  const std::string_view time = tokens[i + 3];
  std::array<int, 3> hms = {0, 0, 0};
  std::size_t field = 0;
  std::size_t start = 0;
  // The loop runs one step past the end so the last field is closed like the others. Each field
  // must have one or two digits, so "10::00" and "10:5:300" fail.
  for (std::size_t k = 0; k <= time.size(); ++k) {
    if (k == time.size() || time[k] == ':') {
      if (field >= 3 || !all_digits(time.substr(start, k - start)) || k - start > 2)
        return std::nullopt;
      hms[field++] = to_int(time.substr(start, k - start));
      start = k + 1;
    }
  }
  // Hours and minutes are required. Seconds may go up to 60, which admits a leap second.
  if (field < 2 || hms[0] > 23 || hms[1] > 59 || hms[2] > 60) return std::nullopt;

  int offset = 0;
  if (tokens.size() > i + 4) {
    // An unknown or malformed zone leaves the offset at zero instead of rejecting the date.
    if (const auto zone = zone_minutes(tokens[i + 4])) offset = *zone;
  }
  const std::int64_t days = days_from_civil(year, *month, day);
  // Local time minus the offset gives UTC. "Tue, 1 Jul 2003 10:52:37 +0200" is day 12234, which is
  // 1057056757 local seconds; minus 7200 that gives 1057049557.
  return days * 86400 + hms[0] * 3600 + hms[1] * 60 + hms[2] -
         static_cast<std::int64_t>(offset) * 60;
}

}  // namespace mail::ingest
