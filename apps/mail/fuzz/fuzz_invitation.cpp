/*
 * Accepted invitations must be within kMaxInvitationBytes, NUL-free and parseable as content
 * lines.
 */
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "calendar/content_line.hpp"
#include "calendar/invitation.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool accepted = mail::calendar::is_bounded_invitation(text);
  // An accepted payload is always bounded, NUL-free and parseable.
  if (accepted &&
      (size > mail::calendar::kMaxInvitationBytes || text.find('\0') != std::string_view::npos ||
       !mail::calendar::parse_content_lines(text))) {
    std::abort();
  }
  // The single-line parser only sees inputs of at most 4096 bytes, and its result is ignored, so
  // only crashes count.
  if (size <= 4096) (void)mail::calendar::parse_content_line(text);
  return 0;
}
