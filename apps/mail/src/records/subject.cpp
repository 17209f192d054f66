/*
 * Strips reply and forward markers from a subject, so that replies share their original's thread
 * subject.
 */
#include "records/subject.hpp"

#include <array>

#include "base/ascii.hpp"
#include "records/text_trim.hpp"

namespace mail {
namespace {

bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         base::ascii::equal_ignoring_case(text.substr(0, prefix.size()), prefix);
}

}  // namespace

std::string strip_subject_prefixes(std::string_view subject) {
  constexpr std::array<std::string_view, 3> kPrefixes = {"re:", "fwd:", "fw:"};
  std::string_view text = trim_text(subject);
  // Each cut restarts the scan from the first prefix. "Re: FW:Fwd: Plan" loses all three markers,
  // "Re:" alone gives an empty string, and "Re : Plan" is kept as it is.
  for (bool cut = true; cut;) {
    cut = false;
    for (std::string_view prefix : kPrefixes) {
      if (starts_with_ascii_nocase(text, prefix)) {
        text = trim_text_start(text.substr(prefix.size()));
        cut = true;
        break;
      }
    }
  }
  return std::string(text);
}

std::string thread_subject(const MailMessage& message) {
  return strip_subject_prefixes(message.subject);
}

}  // namespace mail
