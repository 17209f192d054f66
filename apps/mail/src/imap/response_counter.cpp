#include "imap/response_counter.hpp"

#include <algorithm>
#include <limits>

namespace mail::imap {
namespace {

constexpr std::string_view kSearchHead = "* SEARCH";
constexpr std::string_view kPermanentFlags = "PERMANENTFLAGS";
constexpr std::size_t kMaxSize = std::numeric_limits<std::size_t>::max();

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// RFC 3501 7.1: the words after which a response code may follow.
bool is_status_word(std::string_view word) {
  return word == "OK" || word == "NO" || word == "BAD" || word == "BYE" || word == "PREAUTH";
}

bool is_word_break(char c) {
  return c == ' ' || c == '(' || c == ')' || c == '\r' || c == '\n';
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// RFC 3501 9: ATOM-CHAR is any CHAR except atom-specials ("(" ")" "{" SP CTL list-wildcards
// quoted-specials resp-specials).
bool is_atom_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u <= 0x1f || u >= 0x7f) return false;
  return std::string_view("(){ %*\"\\]").find(c) == std::string_view::npos;
}

}  // namespace

void ResponseCounter::track_code_position(char c) {
  // RFC 3501 7.1: resp-cond-state = ("OK" / "NO" / "BAD") SP resp-text, likewise BYE and
  // PREAUTH, and continue-req = "+" SP resp-text; resp-text = ["[" resp-text-code "]" SP] text.
  // libetpan takes runs of blanks for SP, so they are taken here too: a position it would read
  // as a code must never be missed.
  switch (head_) {
    case Head::Tag:
      if (is_blank(c)) {
        head_ = tag_length_ == 0 ? Head::Past : tag_is_plus_ ? Head::AfterStatus : Head::AfterTag;
      } else if (c == '[' && tag_is_plus_) {
        head_ = Head::Code;
      } else {
        tag_is_plus_ = tag_length_ == 0 && c == '+';
        ++tag_length_;
      }
      return;
    case Head::AfterTag:
      if (is_blank(c)) return;
      head_ = Head::Status;
      status_length_ = 0;
      [[fallthrough]];
    case Head::Status: {
      const std::string_view word(status_, status_length_);
      if (is_blank(c) || c == '[') {
        head_ = !is_status_word(word) ? Head::Past : c == '[' ? Head::Code : Head::AfterStatus;
      } else if (status_length_ < sizeof status_) {
        status_[status_length_++] = upper(c);
      } else {
        head_ = Head::Past;
      }
      return;
    }
    case Head::AfterStatus:
      if (!is_blank(c)) head_ = c == '[' ? Head::Code : Head::Past;
      return;
    case Head::Code:
    case Head::Past:
      return;
  }
}

void ResponseCounter::check_permanent_flags(char c) {
  // RFC 3501 7.1: "PERMANENTFLAGS" SP "(" [flag-perm *(SP flag-perm)] ")", where flag-perm is
  // "\*", "\" atom or atom.
  switch (flags_) {
    case Flags::Outside:
      if (head_ != Head::Code) return;
      if (code_matched_ < kPermanentFlags.size()) {
        if (upper(c) == kPermanentFlags[code_matched_])
          ++code_matched_;
        else
          head_ = Head::Past;  // another code
      } else if (is_blank(c)) {
        code_matched_ = kPermanentFlags.size() + 1;
      } else if (c == '(' && code_matched_ > kPermanentFlags.size()) {
        head_ = Head::Past;
        flags_ = Flags::ListStart;
      } else {
        head_ = Head::Past;
      }
      return;
    case Flags::ListStart:
    case Flags::FlagStart:
      if (c == ')' && flags_ == Flags::ListStart) {
        flags_ = Flags::Outside;
      } else if (c == '\\') {
        flags_ = Flags::AfterBackslash;
      } else if (is_atom_char(c)) {
        flags_ = Flags::InAtom;
      } else {
        malformed_ = true;
        flags_ = Flags::Outside;
      }
      return;
    case Flags::AfterBackslash:
      if (c == '*') {
        flags_ = Flags::AfterStar;
      } else if (is_atom_char(c)) {
        flags_ = Flags::InAtom;
      } else {
        malformed_ = true;
        flags_ = Flags::Outside;
      }
      return;
    case Flags::AfterStar:
    case Flags::InAtom:
      if (c == ' ') {
        flags_ = Flags::FlagStart;
      } else if (c == ')') {
        flags_ = Flags::Outside;
      } else if (flags_ == Flags::AfterStar || !is_atom_char(c)) {
        malformed_ = true;
        flags_ = Flags::Outside;
      }
      return;
  }
}

void ResponseCounter::feed(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (literal_left_ > 0) {
      const std::size_t skip = std::min(literal_left_, bytes.size() - at);
      literal_left_ -= skip;
      at += skip;
      continue;
    }
    feed_line_byte(bytes[at++]);
  }
}

void ResponseCounter::feed_line_byte(char c) {
  if (at_line_start_) {
    at_line_start_ = false;
    line_ = c == '*' ? Line::Untagged : Line::Tagged;
    if (line_ == Line::Untagged) ++counts_.untagged;
    head_ = Head::Tag;
    tag_is_plus_ = false;
    tag_length_ = 0;
    code_matched_ = 0;
    head_length_ = 0;
    head_is_search_ = true;
    in_word_ = false;
  }
  if (head_length_ < kSearchHead.size()) {
    head_is_search_ = head_is_search_ && upper(c) == kSearchHead[head_length_];
    if (++head_length_ == kSearchHead.size() && head_is_search_ && line_ == Line::Untagged)
      line_ = Line::Search;
  }

  // RFC 3501 4.3: a literal is "{" number "}" CRLF, then that many bytes of data. A bare LF
  // is taken as the line end too, so that no literal libetpan reads escapes the counts.
  const bool literal_follows = c == '\n' && (brace_ == Brace::Closed || brace_ == Brace::ClosedCr);
  switch (brace_) {
    case Brace::None:
    case Brace::ClosedCr:
      brace_ = Brace::None;
      if (c == '{') {
        brace_ = Brace::Digits;
        announced_ = 0;
      }
      break;
    case Brace::Digits:
      if (c >= '0' && c <= '9') {
        const std::size_t digit = static_cast<std::size_t>(c - '0');
        announced_ = announced_ > (kMaxSize - digit) / 10 ? kMaxSize : announced_ * 10 + digit;
      } else if (c == '}') {
        brace_ = Brace::Closed;
        largest_announcement_ = std::max(largest_announcement_, announced_);
      } else {
        brace_ = Brace::None;
      }
      break;
    case Brace::Closed:
      brace_ = c == '\r' ? Brace::ClosedCr : Brace::None;
      break;
  }

  // The "[" that opens a code is consumed by the position tracking, the code's name by the
  // check.
  const bool in_code = head_ == Head::Code;
  track_code_position(c);
  if (in_code || flags_ != Flags::Outside) check_permanent_flags(c);

  if (line_ != Line::Tagged) {
    if (c == '(') ++counts_.items;
    if (!is_word_break(c) && !in_word_) {
      if (line_ == Line::Search)
        ++counts_.search_results;
      else
        ++counts_.items;
    }
    in_word_ = !is_word_break(c);
  }

  if (c == '\n') {
    brace_ = Brace::None;
    if (literal_follows) {
      // The literal's data follows and the line goes on after it.
      literal_left_ = announced_;
      in_word_ = false;
    } else {
      at_line_start_ = true;
    }
  }
}

}  // namespace mail::imap
