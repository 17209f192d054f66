/*
 * Parses a headless input script into a flat list of ScriptCommand values. parse_script splits the
 * text into lines, skips blank lines and '#' comments, and hands each remaining line to
 * parse_line. parse_line dispatches on the first word and may emit several commands for one line,
 * such as a press and a release for each key. The first bad line aborts the parse, so no partial
 * command list is ever returned.
 */
#include "ui/launch/script.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/utf8.hpp"

namespace zelk_ui::launch {

namespace {

// Counts every line, blank and comment lines included.
constexpr std::size_t kMaxLines = 100'000;

// Splits on spaces and tabs only, and runs of separators produce no empty words, so "  move\t3  4"
// yields move, 3 and 4.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// Returns what follows the first occurrence of word, minus at most one space or tab. Further
// blanks stay, so "type  hi" gives " hi" and the leading space is typed too.
std::string_view rest_after(std::string_view line, std::string_view word) {
  std::string_view r = line.substr(line.find(word) + word.size());
  if (!r.empty() && (r.front() == ' ' || r.front() == '\t')) r.remove_prefix(1);
  return r;
}

// Accepts only a complete, finite number: trailing text, "inf" and "nan" are refused, and
// std::from_chars also refuses a leading '+'.
std::expected<double, std::string> number(std::string_view s) {
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size() || !std::isfinite(v)) {
    return std::unexpected(fmt::format("not a number: {}", s));
  }
  return v;
}

// The bound max is inclusive, so wait accepts 600000 and frames accepts 100000, but neither
// accepts one more.
std::expected<std::uint32_t, std::string> count(std::string_view s, std::uint32_t max) {
  std::uint32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size() || v > max)
    return std::unexpected(fmt::format("bad count: {}", s));
  return v;
}

// A missing button word means primary; any words after the second are ignored.
std::expected<PointerButtonKind, std::string> button_kind(const std::vector<std::string_view>& w) {
  if (w.size() < 2 || w[1] == "primary") return PointerButtonKind::Primary;
  if (w[1] == "other") return PointerButtonKind::Other;
  return std::unexpected(fmt::format("unknown button {}", w[1]));
}

// Tries each Invocation value from 0 to 6 and compares its invocation_name exactly, so the
// accepted words are those seven names.
std::expected<Invocation, std::string> invocation(std::string_view s) {
  for (int i = 0; i <= 6; ++i) {
    if (invocation_name(static_cast<Invocation>(i)) == s) return static_cast<Invocation>(i);
  }
  return std::unexpected(fmt::format("unknown action kind {}", s));
}

std::expected<AccessLevel, std::string> access_level(std::string_view s) {
  if (s == "0" || s == "none") return AccessLevel::None;
  if (s == "1" || s == "portal") return AccessLevel::Portal;
  if (s == "2" || s == "mutable") return AccessLevel::Mutable;
  return std::unexpected(fmt::format("unknown access level {}", s));
}

std::expected<std::uint64_t, std::string> ticket(std::string_view s) {
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size())
    return std::unexpected(fmt::format("bad ticket: {}", s));
  return v;
}

// The words up to `n` of `line`, and what follows them (the payload, kept byte for byte).
std::string_view after_words(std::string_view line, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < n; ++k) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
  }
  // Drops exactly one separator after the last counted word. With n of 4, "operation admit 1 note
  // hi there" gives " hi there"; the payload keeps its remaining bytes and is empty when the line
  // ends at the word.
  if (i < line.size()) ++i;
  return line.substr(std::min(i, line.size()));
}

// Parses the words after "operation". take has a ticket and an optional "cancel"; start and
// resolve put a ticket before the level; admit has no ticket, so its level sits at index 2 instead
// of 3.
std::expected<ScriptQuery, std::string> operation_query(std::string_view line,
                                                        const std::vector<std::string_view>& w) {
  if (w.size() < 2) return std::unexpected("operation needs a verb");
  const std::string_view verb = w[1];
  if (verb == "take") {
    if (w.size() < 3) return std::unexpected("operation take needs a ticket");
    auto t = ticket(w[2]);
    if (!t) return std::unexpected(t.error());
    // Any fourth word must be "cancel". Its presence alone sets the cancel flag, and words after
    // it are ignored.
    if (w.size() > 3 && w[3] != "cancel")
      return std::unexpected(fmt::format("unknown flag {}", w[3]));
    return ScriptQuery{QueryTake{*t, w.size() > 3}};
  }
  const bool ticketed = verb == "start" || verb == "resolve";
  if (!ticketed && verb != "admit")
    return std::unexpected(fmt::format("unknown operation verb {}", verb));
  const std::size_t first = ticketed ? 3 : 2;  // the level's word
  // The level and the kind are required, but the payload may be empty. Example: "operation start 7
  // mutable note a b" gives ticket 7, level Mutable, kind "note" and payload "a b".
  if (w.size() < first + 2)
    return std::unexpected(fmt::format("operation {} needs its arguments", verb));
  std::uint64_t t = 0;
  if (ticketed) {
    auto parsed = ticket(w[2]);
    if (!parsed) return std::unexpected(parsed.error());
    t = *parsed;
  }
  auto level = access_level(w[first]);
  if (!level) return std::unexpected(level.error());
  std::string kind(w[first + 1]);
  std::string payload(after_words(line, first + 2));
  if (verb == "admit") return ScriptQuery{QueryAdmit{*level, std::move(kind), std::move(payload)}};
  if (verb == "start") {
    return ScriptQuery{QueryStart{t, *level, std::move(kind), std::move(payload)}};
  }
  return ScriptQuery{QueryResolve{t, *level, std::move(kind), std::move(payload)}};
}

// parse_script passes only lines whose first word exists and is not a comment, so w[0] is always
// present. The caller prefixes each error with the line number.
std::expected<std::vector<ScriptCommand>, std::string> parse_line(std::string_view line) {
  const auto w = words(line);
  std::vector<ScriptCommand> out;
  const std::string_view cmd = w[0];
  auto need = [&](std::size_t n) -> std::expected<void, std::string> {
    if (w.size() < n + 1) return std::unexpected(fmt::format("{} needs {} argument(s)", cmd, n));
    return {};
  };
  if (cmd == "move") {
    if (auto ok = need(2); !ok) return std::unexpected(ok.error());
    auto x = number(w[1]), y = number(w[2]);
    if (!x) return std::unexpected(x.error());
    if (!y) return std::unexpected(y.error());
    out.push_back(ScriptEvent{PointerMove{Point{*x, *y}}, {}});
  } else if (cmd == "press" || cmd == "release") {
    auto b = button_kind(w);
    if (!b) return std::unexpected(b.error());
    out.push_back(ScriptEvent{
        PointerButton{*b, cmd == "press" ? ButtonState::Pressed : ButtonState::Released}, {}});
  } else if (cmd == "pointer-lost") {
    out.push_back(ScriptEvent{PointerLost{}, {}});
  } else if (cmd == "key") {
    if (auto ok = need(1); !ok) return std::unexpected(ok.error());
    // Modifier words start after the key name and may come in any order or repeat; any
    // unrecognised word fails the whole line.
    Modifiers m;
    for (std::size_t i = 2; i < w.size(); ++i) {
      if (w[i] == "shift")
        m.shift = true;
      else if (w[i] == "ctrl" || w[i] == "control")
        m.control = true;
      else if (w[i] == "alt")
        m.alt = true;
      else if (w[i] == "super")
        m.super_key = true;
      else
        return std::unexpected(fmt::format("unknown modifier {}", w[i]));
    }
    std::variant<NamedKey, std::string> key;
    // A known key name wins over a single character. Otherwise exactly one code point of valid
    // UTF-8 is accepted, so "é" is a character key and "ab" is an error.
    if (auto named = named_key_from_name(w[1])) {
      key = *named;
    } else if (base::utf8::is_valid(w[1]) && base::utf8::count(w[1]) == 1) {
      key = std::string(w[1]);
    } else {
      return std::unexpected(fmt::format("unknown key {}", w[1]));
    }
    out.push_back(ScriptEvent{KeyEvent{KeyState::Pressed, key}, m});
    out.push_back(ScriptEvent{KeyEvent{KeyState::Released, key}, m});
  } else if (cmd == "type") {
    // The text is the rest of the line, so spaces inside it are typed. Each code point is
    // re-encoded as its own UTF-8 string and sent as a press and a release with no modifiers;
    // empty text yields no commands.
    const std::string_view text = rest_after(line, "type");
    if (!base::utf8::is_valid(text)) return std::unexpected("type: text is not UTF-8");
    for (char32_t c : base::utf8::decode(text)) {
      std::string ch;
      base::utf8::append(ch, c);
      Modifiers m;
      out.push_back(ScriptEvent{KeyEvent{KeyState::Pressed, ch}, m});
      out.push_back(ScriptEvent{KeyEvent{KeyState::Released, ch}, m});
    }
  } else if (cmd == "scroll") {
    if (auto ok = need(3); !ok) return std::unexpected(ok.error());
    auto dx = number(w[2]), dy = number(w[3]);
    if (!dx) return std::unexpected(dx.error());
    if (!dy) return std::unexpected(dy.error());
    if (w[1] == "lines")
      out.push_back(ScriptEvent{Scroll{LineDelta{*dx, *dy}}, {}});
    else if (w[1] == "pixels")
      out.push_back(ScriptEvent{Scroll{PixelDelta{*dx, *dy}}, {}});
    else
      return std::unexpected(fmt::format("scroll: lines or pixels, not {}", w[1]));
  } else if (cmd == "action") {
    if (auto ok = need(1); !ok) return std::unexpected(ok.error());
    SemanticAction a;
    a.address = std::string(w[1]);
    // With "set", the value is everything after the address and the word set, so it may contain
    // spaces. Any other third word must name an invocation, and an address alone keeps
    // SemanticAction's default kind.
    if (w.size() >= 3 && w[2] == "set") {
      std::string_view after = rest_after(line, w[1]);
      a.kind = SetValue{std::string(rest_after(after, "set"))};
    } else if (w.size() >= 3) {
      auto k = invocation(w[2]);
      if (!k) return std::unexpected(k.error());
      a.kind = *k;
    }
    out.push_back(ScriptAction{std::move(a)});
  } else if (cmd == "wait") {
    if (auto ok = need(1); !ok) return std::unexpected(ok.error());
    auto ms = count(w[1], 600'000);
    if (!ms) return std::unexpected(ms.error());
    out.push_back(ScriptWait{*ms});
  } else if (cmd == "frames") {
    if (auto ok = need(1); !ok) return std::unexpected(ok.error());
    auto n = count(w[1], 100'000);
    if (!n) return std::unexpected(n.error());
    out.push_back(ScriptFrames{*n});
  } else if (cmd == "png" || cmd == "a11y" || cmd == "pick") {
    if (auto ok = need(1); !ok) return std::unexpected(ok.error());
    // The path is the rest of the line, so it may contain spaces; need(1) only makes sure that
    // something follows the command.
    const std::filesystem::path path(std::string(rest_after(line, cmd)));
    if (cmd == "png") out.push_back(ScriptPng{path});
    if (cmd == "a11y") out.push_back(ScriptA11y{path});
    if (cmd == "pick") out.push_back(ScriptPick{path});
  } else if (cmd == "pick-cancel") {
    out.push_back(ScriptPick{std::nullopt});
  } else if (cmd == "quit") {
    out.push_back(ScriptQuit{});
  } else if (cmd == "results") {
    if (auto ok = need(1); !ok) return std::unexpected(ok.error());
    out.push_back(ScriptResults{std::filesystem::path(std::string(rest_after(line, cmd)))});
  } else if (cmd == "operation") {
    auto query = operation_query(line, w);
    if (!query) return std::unexpected(query.error());
    out.push_back(std::move(*query));
  } else if (cmd == "resources") {
    out.push_back(ScriptQuery{QueryResources{}});
  } else if (cmd == "resource") {
    if (auto ok = need(1); !ok) return std::unexpected(ok.error());
    out.push_back(ScriptQuery{QueryResource{std::string(w[1])}});
  } else if (cmd == "search") {
    out.push_back(ScriptQuery{QuerySearch{std::string(rest_after(line, cmd))}});
  } else {
    return std::unexpected(fmt::format("unknown command {}", cmd));
  }
  return out;
}

}  // namespace

std::expected<std::vector<ScriptCommand>, std::string> parse_script(std::string_view text) {
  // Every typed character becomes two commands: the size, not only the line count, is bounded.
  if (text.size() > kMaxScriptBytes) return std::unexpected("script too large");
  std::vector<ScriptCommand> out;
  std::size_t line_no = 0;
  while (!text.empty()) {
    // A final line without a newline is still parsed, and a trailing newline adds no empty line
    // because the loop stops once text is used up.
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (++line_no > kMaxLines) return std::unexpected("script too long");
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto w = words(line);
    // Only a first word starting with '#' marks a comment; a '#' later in the line is ordinary
    // text, as inside a type command.
    if (w.empty() || w[0].starts_with("#")) continue;
    auto cmds = parse_line(line);
    if (!cmds) return std::unexpected(fmt::format("line {}: {}", line_no, cmds.error()));
    for (auto& c : *cmds) out.push_back(std::move(c));
  }
  return out;
}

}  // namespace zelk_ui::launch
