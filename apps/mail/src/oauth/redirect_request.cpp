/*
 * Parses the browser's request line into a code or an error, each with its state, and wraps reply
 * pages in a minimal HTTP/1.1 response; both work on text alone.
 */
#include "oauth/redirect_request.hpp"

#include <fmt/format.h>

#include "net/form_encoding.hpp"

namespace mail::oauth {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The second white-space-separated word, or none.
std::optional<std::string_view> request_target(std::string_view line) {
  std::size_t at = 0;
  for (int word = 0; word < 2; ++word) {
    while (at < line.size() && is_space(line[at])) ++at;
    if (at == line.size()) return std::nullopt;
    const std::size_t start = at;
    while (at < line.size() && !is_space(line[at])) ++at;
    if (word == 1) return line.substr(start, at - start);
  }
  return std::nullopt;
}

}  // namespace

std::optional<RedirectRequest> parse_redirect_request(std::string_view request_line) {
  const auto target = request_target(request_line);
  if (!target) return std::nullopt;
  const std::size_t question = target->find('?');
  // The path is not checked. A target with no "?" has an empty query, which carries no keys and so
  // gives none.
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : target->substr(question + 1);

  std::optional<std::string> code;
  std::optional<std::string> state;
  std::optional<std::string> error;
  for (auto& [key, value] : zelk_net::parse_form_query(query)) {
    if (key == "code") code = std::move(value);
    if (key == "state") state = std::move(value);
    if (key == "error") error = std::move(value);
  }
  // Keys are assigned in order, so the last repeat wins. A missing state becomes empty, and the
  // listener never accepts an empty state.
  if (error) return RedirectError{std::move(*error), state.value_or("")};
  if (code) return RedirectCode{std::move(*code), state.value_or("")};
  return std::nullopt;
}

std::string redirect_reply(std::string_view message) {
  // message is inserted as is, without HTML escaping. Content-Length counts body bytes, so the
  // ellipsis in kReplyWaiting counts as three.
  const std::string body = fmt::format(
      "<!doctype html><html><head><meta charset=utf-8><title>Zelk Mail</title></head><body "
      "style=\"font-family:system-ui;padding:3rem;text-align:center\">{}</body></html>",
      message);
  return fmt::format(
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
      "{}\r\nConnection: close\r\n\r\n{}",
      body.size(), body);
}

}  // namespace mail::oauth
