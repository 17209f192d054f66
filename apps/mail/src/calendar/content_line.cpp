/*
 * Parses iCalendar content lines in two stages. parse_content_lines checks the whole text, splits
 * it on CR LF and joins continuation lines into logical lines. It then hands each logical line to
 * parse_content_line, which reads the group and name, the parameters with their values, and the
 * value after the colon. Each parameter value passes through decode_param_value. A failure on any
 * line makes the whole text absent.
 */
#include "calendar/content_line.hpp"

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"

namespace mail::calendar {

std::string decode_param_value(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A caret at the very end has nothing after it and is copied as is, so "a^" stays "a^".
    if (text[i] != '^' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    switch (text[i + 1]) {
      case 'n':
      case 'N':
        out.push_back('\n');
        ++i;
        break;
      // Both characters are consumed, so "^^n" decodes to a caret followed by "n", not to a
      // newline.
      case '^':
        out.push_back('^');
        ++i;
        break;
      case '\'':
        out.push_back('"');
        ++i;
        break;
      default:
        out.push_back('^');  // the next character is kept on the next turn
    }
  }
  return out;
}

std::optional<ContentLine> parse_content_line(std::string_view line) {
  // Checked here too, so a single line passed in directly is held to the same UTF-8 rule.
  if (!base::utf8::is_valid(line)) return std::nullopt;
  // The name part ends at the first ";" or ":", so neither character can appear in a group or
  // name.
  std::size_t pos = line.find_first_of(";:");
  if (pos == std::string_view::npos) return std::nullopt;

  ContentLine out;
  std::string_view name = base::unicode::trim(line.substr(0, pos));
  // The last dot splits the group from the name: "item1.TEL" gives group "item1" and name "TEL",
  // and "a.b.X" gives group "a.b".
  if (const auto dot = name.rfind('.'); dot != std::string_view::npos) {
    out.group = std::string(name.substr(0, dot));
    name = name.substr(dot + 1);
  }
  if (name.empty()) return std::nullopt;
  out.name = base::ascii::to_upper(name);

  // Each turn reads one parameter. pos is always inside the line when this test runs, because
  // every path that reaches the end of the line returns first.
  while (line[pos] == ';') {
    ++pos;
    // A line that ends in ";" has neither a parameter nor a value, so it is refused.
    if (pos == line.size()) return std::nullopt;
    const std::size_t name_end = line.find_first_of(":;=", pos);
    if (name_end == std::string_view::npos) return std::nullopt;
    ContentLineParam param;
    param.name = base::ascii::to_upper(base::unicode::trim(line.substr(pos, name_end - pos)));
    pos = name_end;
    if (line[pos] == '=') {
      // RFC 5545 3.1: param = param-name "=" param-value *("," param-value)
      do {
        ++pos;  // past "=" or ","
        std::size_t end;
        // A quoted value runs to the next double quote, so ",", ":" and ";" inside it are kept:
        // X="a:b" gives the value "a:b".
        if (pos < line.size() && line[pos] == '"') {
          end = line.find('"', pos + 1);
          if (end == std::string_view::npos) return std::nullopt;
          param.values.push_back(decode_param_value(line.substr(pos + 1, end - pos - 1)));
          pos = end + 1;
        } else {
          // An unquoted value ends at the first ",", ":" or ";". When there is none, the line has
          // no value part and is refused.
          end = line.find_first_of(",:;", pos);
          if (end == std::string_view::npos) return std::nullopt;
          param.values.push_back(decode_param_value(line.substr(pos, end - pos)));
          pos = end;
        }
      } while (pos < line.size() && line[pos] == ',');
    }
    if (pos == line.size()) return std::nullopt;
    // A parameter with an empty name, as in ";=x:", is read and then dropped; the line is not
    // refused.
    if (!param.name.empty()) out.params.push_back(std::move(param));
  }
  if (line[pos] != ':') return std::nullopt;
  // Everything after this colon is kept verbatim, including any further colons.
  out.value = std::string(line.substr(pos + 1));
  return out;
}

std::optional<std::vector<ContentLine>> parse_content_lines(std::string_view text) {
  // The final CR LF is required and then removed, so the last physical line is not followed by an
  // empty one.
  if (text.size() < 2 || !text.ends_with("\r\n") || !base::utf8::is_valid(text)) {
    return std::nullopt;
  }
  text.remove_suffix(2);

  std::vector<std::string> logical;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find("\r\n", start);
    const std::string_view physical =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // A CR or LF still inside a physical line was not part of a CR LF pair, so any bare one
    // refuses the text.
    if (physical.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
    // RFC 5545 3.1: unfolding removes a CRLF followed by a single space or tab.
    if (!physical.empty() && (physical[0] == ' ' || physical[0] == '\t')) {
      // A continuation line with nothing before it cannot be joined, so it refuses the text.
      if (logical.empty()) return std::nullopt;
      // Only the leading space or tab is dropped, so "DESCRIPTION:ab" followed by " c" becomes
      // "DESCRIPTION:abc".
      logical.back().append(physical.substr(1));
    } else {
      // An empty physical line becomes an empty logical line, which parse_content_line later
      // refuses for having no ":".
      logical.emplace_back(physical);
    }
    if (end == std::string_view::npos) break;
    start = end + 2;
  }

  std::vector<ContentLine> out;
  out.reserve(logical.size());
  for (const std::string& line : logical) {
    auto parsed = parse_content_line(line);
    if (!parsed) return std::nullopt;
    out.push_back(std::move(*parsed));
  }
  return out;
}

}  // namespace mail::calendar
