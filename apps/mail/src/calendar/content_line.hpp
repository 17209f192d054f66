#pragma once
// RFC 5545 section 3.1 content lines, with RFC 6868 parameter value decoding. Stricter than the
// RFC where the invitation check needs it: the text must end with CR LF, bare CR or LF and
// empty lines are refused. Pure functions over the text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mail::calendar {

struct ContentLineParam {
  std::string name;                 // ASCII upper-cased
  std::vector<std::string> values;  // each decoded by decode_param_value
  bool operator==(const ContentLineParam&) const = default;
};

struct ContentLine {
  std::optional<std::string> group;  // before the last "." of the name part, as in vCard
  std::string name;                  // ASCII upper-cased
  std::vector<ContentLineParam> params;
  std::string value;  // after the ":" that ends the parameters, unchanged
  bool operator==(const ContentLine&) const = default;
};

// Unfolds and parses a whole text; absent when any part of it is not acceptable (including
// text that is not valid UTF-8).
std::optional<std::vector<ContentLine>> parse_content_lines(std::string_view text);

// Parses one unfolded line; absent when it is not a content line.
std::optional<ContentLine> parse_content_line(std::string_view line);

// RFC 6868: ^n and ^N become LF, ^^ a caret, ^' a double quote; any other caret stays.
std::string decode_param_value(std::string_view text);

}  // namespace mail::calendar
