#pragma once
// The server's last reply of an SMTP session, kept from the reply lines libcurl hands to the
// header callback, so that a refusal reaches the user in the server's own words. Used on the
// thread that runs the transfer.
#include <cstddef>
#include <string>
#include <string_view>

namespace mail::smtp {

class ServerReply {
 public:
  // One reply line as the server sent it ("552-..." continues a reply, "552 ..." ends it).
  void take_line(std::string_view line);

  // The last refusal (a reply of 400 or above) in full: its code, 0 before any, and its words,
  // the lines joined by a space, each without its enhanced status code ("5.3.4"); bounded, not
  // yet fit to show. Replies after it (libcurl's QUIT once the transfer failed) leave it be.
  long code() const { return refusal_code_; }
  const std::string& words() const { return refusal_words_; }

 private:
  long code_ = 0;
  std::string words_;
  bool complete_ = true;
  long refusal_code_ = 0;
  std::string refusal_words_;
};

// A libcurl header callback that keeps every reply line in the `ServerReply` it is given.
std::size_t keep_server_reply(char* data, std::size_t size, std::size_t count, void* reply);

// The words of `reply` fit to show after our own sentence when it is the answer with `code`:
// control characters removed, cut to a length; empty when the server gave none.
std::string shown_reply_words(const ServerReply& reply, long code);

}  // namespace mail::smtp
