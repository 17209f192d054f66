/*
 * Builds each SMTP reply from the lines libcurl's header callback delivers and keeps the last
 * refusal. keep_server_reply passes each line to take_line, which reads the code, drops any
 * enhanced status code and joins the words. A complete reply of 400 or above is copied aside, and
 * shown_reply_words offers its words only when its code is the one asked about.
 */
#include "smtp/server_reply.hpp"

#include "base/unicode.hpp"
#include "mail_connection/server_text.hpp"

namespace mail::smtp {
namespace {

// More than a status line's worth is not needed to say why.
constexpr std::size_t kMaxKeptBytes = 2048;
constexpr std::size_t kShownReplyChars = 200;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// RFC 3463: class "." subject "." detail, each a number.
std::string_view without_enhanced_code(std::string_view words) {
  // Example: "5.3.4 Message too big" reads 5, 3 and 4, stops on the space and gives "Message too
  // big"; "No such user" or "5.3.4x" come back whole.
  std::size_t at = 0;
  for (int part = 0; part < 3; ++part) {
    const std::size_t start = at;
    while (at < words.size() && is_digit(words[at])) ++at;
    if (at == start || at - start > 3) return words;
    if (part < 2) {
      if (at >= words.size() || words[at] != '.') return words;
      ++at;
    }
  }
  if (at < words.size() && words[at] != ' ') return words;
  return base::unicode::trim(words.substr(at));
}

}  // namespace

void ServerReply::take_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.size() < 3 || !is_digit(line[0]) || !is_digit(line[1]) || !is_digit(line[2])) return;
  const bool last = line.size() == 3 || line[3] != '-';
  // The first line after a completed reply starts a new reply, so the words of earlier replies are
  // dropped.
  if (complete_) words_.clear();
  code_ = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
  const std::string_view said =
      line.size() > 4 ? without_enhanced_code(base::unicode::trim(line.substr(4))) : "";
  if (!said.empty() && words_.size() < kMaxKeptBytes) {
    if (!words_.empty()) words_.push_back(' ');
    words_.append(said.substr(0, kMaxKeptBytes - words_.size()));
  }
  complete_ = last;
  if (complete_ && code_ >= 400) {
    refusal_code_ = code_;
    refusal_words_ = words_;
  }
}

std::size_t keep_server_reply(char* data, std::size_t size, std::size_t count, void* reply) {
  const std::size_t bytes = size * count;
  static_cast<ServerReply*>(reply)->take_line(std::string_view(data, bytes));
  return bytes;
}

std::string shown_reply_words(const ServerReply& reply, long code) {
  if (reply.code() != code || reply.words().empty()) return {};
  return display_text(reply.words(), kShownReplyChars);
}

}  // namespace mail::smtp
