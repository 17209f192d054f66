#pragma once
// Counts what a server's response to one command will cost once libetpan has parsed it. libetpan
// turns each short untagged line into several allocations (a `* 1 EXISTS` line of 12 bytes costs
// well over a hundred), so counting bytes alone lets a server fill gigabytes. The counter reads
// the raw bytes as they arrive, skips literals by their announced size, and counts untagged
// responses, SEARCH results and the other words of untagged lines. It also checks the one
// response code libetpan 1.9.4 crashes on when it is broken (a PERMANENTFLAGS list whose first
// flag does not parse makes it free a list it never made), so that such an answer is refused
// before libetpan reads it. Only the response-code position is checked (RFC 3501 7.1: right
// after a status word, or after "+"): the same words inside a mailbox name or a human-readable
// text are data. Pure over bytes; fed by the session's bounded stream on the engine thread.
#include <cstddef>
#include <string_view>
#include <utility>

namespace mail::imap {

struct ResponseCounts {
  std::size_t untagged = 0;        // lines starting with "*"
  std::size_t search_results = 0;  // numbers on "* SEARCH" lines
  std::size_t items = 0;           // words and parenthesised groups on other untagged lines
};

class ResponseCounter {
 public:
  void feed(std::string_view bytes);
  const ResponseCounts& counts() const { return counts_; }
  // The bytes of the current literal still to come (0 outside a literal).
  std::size_t literal_left() const { return literal_left_; }
  // The largest size announced as "{N}" since the last call, whatever follows it: libetpan may
  // take it for a literal and allocate it before it checks the line end.
  std::size_t take_largest_announcement() { return std::exchange(largest_announcement_, 0); }
  // True once the stream held a PERMANENTFLAGS code that breaks RFC 3501's flag-perm grammar.
  bool malformed() const { return malformed_; }
  // Starts the counts of a new command; where the stream is within a line or literal stays.
  void reset_counts() { counts_ = {}; }

 private:
  enum class Line { Tagged, Untagged, Search };
  void feed_line_byte(char c);
  void track_code_position(char c);
  void check_permanent_flags(char c);

  ResponseCounts counts_;
  bool at_line_start_ = true;
  Line line_ = Line::Tagged;
  std::size_t head_length_ = 0;  // bytes of the line seen, up to the length of "* SEARCH"
  bool head_is_search_ = true;
  bool in_word_ = false;
  // A literal announcement "{N}" at the end of a line: the bytes after its CRLF are data.
  enum class Brace { None, Digits, Closed, ClosedCr } brace_ = Brace::None;
  std::size_t announced_ = 0;
  std::size_t literal_left_ = 0;
  std::size_t largest_announcement_ = 0;
  // Where the line is up to a response code: its first word (a tag, "*" or "+"), a status word
  // (OK, NO, BAD, BYE, PREAUTH) after it, then the "[" that opens a code. Past that, or on any
  // other line, nothing on the line is a response code.
  enum class Head { Tag, AfterTag, Status, AfterStatus, Code, Past };
  Head head_ = Head::Tag;
  bool tag_is_plus_ = false;
  std::size_t tag_length_ = 0;
  char status_[8] = {};
  std::size_t status_length_ = 0;
  // Where the PERMANENTFLAGS check is: matching "PERMANENTFLAGS (" right after the code's "[",
  // then inside its list.
  std::size_t code_matched_ = 0;
  enum class Flags { Outside, ListStart, FlagStart, AfterBackslash, AfterStar, InAtom };
  Flags flags_ = Flags::Outside;
  bool malformed_ = false;
};

}  // namespace mail::imap
