/*
 * Formats minute counts for display. day_of and minute_of_day use floor division, so minutes
 * before 1970 still land on the right day and time. The full format and the list format both build
 * on them; the list format picks a shorter form by how many whole days lie between the message and
 * `now`.
 */
#include "draw/dates.hpp"

#include <fmt/format.h>

#include <array>
#include <string_view>

#include "ui/date.hpp"

namespace mail::draw {

namespace {

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};
constexpr std::int64_t kMinutesPerDay = 1440;

std::int64_t day_of(std::int64_t minutes) {
  std::int64_t d = minutes / kMinutesPerDay;
  // C++ division truncates toward zero, so negative values are moved down a day. For example, -1
  // gives day -1, not day 0.
  if (minutes % kMinutesPerDay < 0) --d;
  return d;
}

std::int64_t minute_of_day(std::int64_t minutes) {
  const std::int64_t m = minutes % kMinutesPerDay;
  // For example, -1 gives 1439, that is 23:59 of the previous day.
  return m < 0 ? m + kMinutesPerDay : m;
}

}  // namespace

std::string format_full_date(std::int64_t minutes) {
  const auto date = zelk_ui::date::civil_from_days(day_of(minutes));
  const std::int64_t m = minute_of_day(minutes);
  // For example, minutes 0 gives "Jan 1, 1970, 00:00".
  return fmt::format("{} {}, {}, {:02}:{:02}", kMonths[date.month - 1], date.day, date.year, m / 60,
                     m % 60);
}

std::string format_list_date(std::int64_t minutes, std::int64_t now) {
  const std::int64_t day = day_of(minutes);
  // A message dated after `now` gives a negative diff and falls through to month and day.
  const std::int64_t diff = day_of(now) - day;
  if (diff == 0) {
    const std::int64_t m = minute_of_day(minutes);
    return fmt::format("{:02}:{:02}", m / 60, m % 60);
  }
  if (diff == 1) return "Yesterday";
  if (diff >= 2 && diff <= 6) return std::string(kWeekdays[zelk_ui::date::weekday(day) % 7]);
  const auto date = zelk_ui::date::civil_from_days(day);
  return fmt::format("{} {}", kMonths[date.month - 1], date.day);
}

}  // namespace mail::draw
