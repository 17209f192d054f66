/*
 * Decides whether a text is an acceptable meeting request by parsing its content lines and walking
 * them with a stack of open components. The walk requires exactly one top-level VCALENDAR and a
 * REQUEST method at calendar level. It also requires at least one VEVENT directly inside the
 * calendar. Every such event must carry a non-empty UID equal to the first event's.
 */
#include "calendar/invitation.hpp"

#include <optional>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "calendar/content_line.hpp"

namespace mail::calendar {
namespace {

// Trimmed and ASCII upper-cased, so "vevent " compares equal to "VEVENT".
std::string normalized(std::string_view value) {
  return base::ascii::to_upper(base::unicode::trim(value));
}

}  // namespace

bool is_bounded_invitation(std::string_view text) {
  // Bounded before any parsing, so at most 256 KiB are ever split.
  if (text.size() > kMaxInvitationBytes) return false;
  // A NUL byte anywhere refuses the text before it is parsed.
  if (text.find('\0') != std::string_view::npos) return false;
  const auto lines = parse_content_lines(text);
  if (!lines) return false;

  std::vector<std::string> open;
  int calendars = 0;
  int events = 0;
  bool request = false;
  std::optional<std::string> event_uid;
  std::optional<std::string> first_uid;

  for (const ContentLine& line : *lines) {
    if (line.name == "BEGIN") {
      std::string component = normalized(line.value);
      if (component.empty()) return false;
      // Only VCALENDAR may open at the top level. A second one is counted and then fails the final
      // check.
      if (open.empty()) {
        if (component != "VCALENDAR") return false;
        ++calendars;
      } else if (open.size() == 1 && component == "VEVENT") {
        ++events;
        event_uid.reset();
      }
      open.push_back(std::move(component));
    } else if (line.name == "END") {
      if (open.empty()) return false;
      const std::string closed = std::move(open.back());
      open.pop_back();
      // BEGIN and END must nest exactly, compared after normalizing, so "BEGIN:VEVENT" closed by
      // "END:vevent" is accepted.
      if (closed != normalized(line.value)) return false;
      if (closed == "VEVENT" && open.size() == 1) {
        if (!event_uid) return false;
        if (!first_uid) first_uid = event_uid;
        // All top-level events must share one UID, so two VEVENTs with the UIDs "a" and "b" refuse
        // the text.
        if (*event_uid != *first_uid) return false;
      }
    } else if (line.name == "METHOD") {
      if (open.empty()) return false;
      // A METHOD inside a nested component is ignored. At calendar level, a later METHOD replaces
      // the earlier answer.
      if (open.size() == 1) request = normalized(line.value) == "REQUEST";
    } else if (line.name == "UID" && open.size() == 2 && open.back() == "VEVENT") {
      std::string uid(base::unicode::trim(line.value));
      if (uid.empty()) return false;
      event_uid = std::move(uid);
    } else if (open.empty()) {
      return false;
    }
  }
  return calendars == 1 && open.empty() && events >= 1 && request;
}

}  // namespace mail::calendar
