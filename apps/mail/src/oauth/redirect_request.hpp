#pragma once
// What the browser's redirect to the loopback listener carries, and the page sent back to it.
// Pure functions over text, so that they are tested without sockets.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace mail::oauth {

struct RedirectCode {
  std::string code;
  std::string state;  // empty when the request has none
};

struct RedirectError {
  std::string error;  // as sent: not yet fit for display
  std::string state;  // empty when the request has none
};

using RedirectRequest = std::variant<RedirectCode, RedirectError>;

// `request_line` is the first line of the HTTP request. None when it carries neither a code nor
// an error (for example a browser's icon request). Among repeated keys the last one counts; an
// error wins over a code.
std::optional<RedirectRequest> parse_redirect_request(std::string_view request_line);

// The whole HTTP answer: status line, headers and the small page showing `message`.
std::string redirect_reply(std::string_view message);

inline constexpr std::string_view kReplyWaiting = "Waiting for sign-in…";
inline constexpr std::string_view kReplyFailed = "Sign-in failed. You can close this tab.";
inline constexpr std::string_view kReplySignedIn =
    "Signed in. You can close this tab and return to Mail.";
inline constexpr std::string_view kReplyStateMismatch =
    "Sign-in state mismatch. Please try again from Mail.";

}  // namespace mail::oauth
