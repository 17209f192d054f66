/*
 * Splits an address header value into name and address pairs with a single forward scan.
 * AddressScanner collects the text of the current entry into a phrase, a first comment and an
 * angle-bracket address. A comma, a group's closing ";" or the end of input then flushes that
 * entry into a ParsedAddress. A group's ":" discards the text before it, so the group's own
 * display name never becomes an entry; its members flush one by one as in a plain list.
 */
#include "ingest/address_list.hpp"

#include "base/utf8.hpp"
#include "ingest/encoded_words.hpp"
#include "records/text_trim.hpp"

namespace mail::ingest {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// RFC 2047 words in a display name; text that is not UTF-8 is repaired.
std::string decode_words(std::string_view text) {
  // Trimmed before decoding and again after, so blanks around the phrase never reach the stored
  // name.
  return std::string(trim_text(decode_header_text(trim_text(text))));
}

std::string without_spaces(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (!is_space(c)) out.push_back(c);
  }
  return base::utf8::repair(out);
}

class AddressScanner {
 public:
  explicit AddressScanner(std::string_view text) : text_(text) {}

  std::vector<ParsedAddress> run() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '"') {
        // A quoted word glued to the text before it still gets a separating space, and its own
        // trailing space separates it from what follows: Dr."Ann Lee" gives the phrase "Dr Ann Lee
        // ".
        word_break();
        phrase_ += quoted();
        phrase_ += ' ';
      } else if (c == '(') {
        const std::string inner = comment();
        // Only the entry's first comment is kept; later ones are consumed and dropped.
        if (comment_.empty()) comment_ = inner;
      } else if (c == '<') {
        ++pos_;
        const std::size_t end = text_.find('>', pos_);
        // An unclosed "<" takes the rest of the value as the address; a second bracket pair in one
        // entry replaces the first.
        const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
        angle_ = std::string(text_.substr(pos_, stop - pos_));
        has_angle_ = true;
        pos_ = end == std::string_view::npos ? text_.size() : end + 1;
      } else if (c == ':' && !has_angle_ && !in_group_) {
        // RFC 5322 3.4: group = display-name ":" [group-list] ";"; members are listed flat.
        reset();
        in_group_ = true;
        ++pos_;
      } else if (c == ';' && in_group_) {
        flush();
        in_group_ = false;
        ++pos_;
      } else if (c == ',') {
        flush();
        ++pos_;
      } else {
        phrase_ += c;
        ++pos_;
      }
    }
    // The last entry has no trailing comma; flushing an empty one adds nothing.
    flush();
    return std::move(out_);
  }

 private:
  void word_break() {
    if (!phrase_.empty() && !is_space(phrase_.back())) phrase_ += ' ';
  }

  // RFC 5322 3.2.4: quoted-string with quoted-pairs; an unterminated one runs to the end.
  std::string quoted() {
    std::string out;
    ++pos_;
    while (pos_ < text_.size() && text_[pos_] != '"') {
      // A backslash takes the next character literally; a backslash as the final character is kept
      // as itself.
      if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) ++pos_;
      out += text_[pos_++];
    }
    if (pos_ < text_.size()) ++pos_;
    return out;
  }

  // RFC 5322 3.2.2: comments nest; their text is kept only as a fallback display name.
  std::string comment() {
    std::string out;
    // The outer parentheses are dropped and nested ones kept, so "(a (b) c)" yields "a (b) c"; an
    // unclosed comment runs to the end.
    int depth = 0;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '\\' && pos_ < text_.size()) {
        out += text_[pos_++];
      } else if (c == '(') {
        if (depth++ > 0) out += c;
      } else if (c == ')') {
        if (--depth == 0) break;
        out += c;
      } else {
        out += c;
      }
    }
    return out;
  }

  void flush() {
    ParsedAddress entry;
    if (has_angle_) {
      entry.name = decode_words(phrase_);
      entry.address = without_spaces(angle_);
    } else {
      // Without brackets, the word holding "@" is the address and the words around it the name.
      const std::string_view bare = trim_text(phrase_);
      const std::size_t at = bare.find('@');
      if (at != std::string_view::npos) {
        std::size_t start = at;
        while (start > 0 && !is_space(bare[start - 1])) --start;
        std::size_t end = at;
        while (end < bare.size() && !is_space(bare[end])) ++end;
        entry.address = base::utf8::repair(bare.substr(start, end - start));
        entry.name =
            decode_words(std::string(bare.substr(0, start)) + " " + std::string(bare.substr(end)));
      } else {
        entry.name = decode_words(bare);
      }
    }
    if (entry.name.empty() && !comment_.empty()) entry.name = decode_words(comment_);
    // Entries with neither name nor address, such as the empty ones in ",,", are dropped.
    if (!entry.name.empty() || !entry.address.empty()) out_.push_back(std::move(entry));
    reset();
  }

  // in_group_ survives a reset, so commas inside a group do not end it; only ";" does.
  void reset() {
    phrase_.clear();
    comment_.clear();
    angle_.clear();
    has_angle_ = false;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string phrase_;
  std::string comment_;
  std::string angle_;
  bool has_angle_ = false;
  bool in_group_ = false;
  std::vector<ParsedAddress> out_;
};

}  // namespace

std::vector<ParsedAddress> parse_address_list(std::string_view header_value) {
  return AddressScanner(header_value).run();
}

Contact contact_from_addr(const ParsedAddress& parsed) {
  return Contact::from_parts(parsed.name, parsed.address);
}

Contact contact_from_addr(ParsedAddress&& parsed) {
  return Contact::from_parts(std::move(parsed.name), std::move(parsed.address));
}

}  // namespace mail::ingest
