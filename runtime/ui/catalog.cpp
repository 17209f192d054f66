/*
 * Parses a small `key = text` message format into one map per locale and looks messages up in the
 * current locale, filling `{$name}` placeables from arguments. add_resource builds the whole map
 * before storing it, so a resource that fails to parse leaves the catalog as it was. revision_
 * rises when the current locale's messages are replaced or the locale changes. with_messages
 * aborts if the built-in text does not parse, and a lookup that finds no locale or key returns the
 * key itself.
 */
#include "ui/catalog.hpp"

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/fatal.hpp"

namespace zelk_ui {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// A key starts with a letter and then holds only letters, digits, '-' and '_'.
bool valid_key(std::string_view key) {
  if (key.empty() || !base::ascii::is_alpha(key.front())) return false;
  for (char c : key) {
    if (!base::ascii::is_alnum(c) && c != '-' && c != '_') return false;
  }
  return true;
}

}  // namespace

EmbeddedCatalog EmbeddedCatalog::with_messages(std::string_view locale, std::string_view ftl) {
  EmbeddedCatalog catalog;
  if (auto added = catalog.add_resource(locale, ftl); !added) {
    base::fatal(fmt::format("built-in messages do not parse: {}", added.error()));
  }
  catalog.set_locale(locale);
  return catalog;
}

std::expected<void, std::string> EmbeddedCatalog::add_resource(std::string_view locale,
                                                               std::string_view ftl) {
  std::map<std::string, std::string, std::less<>> messages;
  std::string* current = nullptr;
  std::size_t line_no = 0;
  while (!ftl.empty()) {
    const auto nl = ftl.find('\n');
    std::string_view line = ftl.substr(0, nl);
    ftl = nl == std::string_view::npos ? std::string_view{} : ftl.substr(nl + 1);
    ++line_no;
    // A blank or comment line ends the current message, so an indented line right after it is an
    // error. A '#' line may itself be indented.
    if (trim(line).empty() || trim(line).front() == '#') {
      current = nullptr;
      continue;
    }
    if (line.front() == ' ' || line.front() == '\t') {
      // An indented line continues the previous message on a new line.
      if (!current)
        return std::unexpected(fmt::format("line {}: continuation without a message", line_no));
      // The first continuation of an empty value adds no newline: "a =" then "  hi" gives "hi".
      if (!current->empty()) *current += '\n';
      *current += trim(line);
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string_view::npos)
      return std::unexpected(fmt::format("line {}: expected `key = text`", line_no));
    const std::string_view key = trim(line.substr(0, eq));
    if (!valid_key(key)) return std::unexpected(fmt::format("line {}: bad message key", line_no));
    if (messages.contains(key))
      return std::unexpected(fmt::format("line {}: duplicate key {}", line_no, key));
    auto [it, _] = messages.emplace(std::string(key), std::string(trim(line.substr(eq + 1))));
    current = &it->second;
  }
  locales_[std::string(locale)] = std::move(messages);
  if (locale == locale_) ++revision_;
  return {};
}

bool EmbeddedCatalog::set_locale(std::string_view locale) {
  // A locale with no resource added is refused and the current one stays.
  if (!locales_.contains(locale)) return false;
  if (locale_ != locale) {
    locale_ = std::string(locale);
    ++revision_;
  }
  return true;
}

bool EmbeddedCatalog::contains(std::string_view key) const {
  auto loc = locales_.find(locale_);
  return loc != locales_.end() && loc->second.contains(key);
}

std::vector<std::string> EmbeddedCatalog::keys() const {
  std::vector<std::string> out;
  if (auto loc = locales_.find(locale_); loc != locales_.end()) {
    for (const auto& [k, _] : loc->second) out.push_back(k);
  }
  return out;
}

std::string EmbeddedCatalog::t(std::string_view key) const {
  return t_args(key, {});
}

std::string EmbeddedCatalog::t_args(std::string_view key, const MessageArgs& args) const {
  auto loc = locales_.find(locale_);
  // A missing locale or key yields the key, so the gap shows in the text.
  if (loc == locales_.end()) return std::string(key);
  auto msg = loc->second.find(key);
  if (msg == loc->second.end()) return std::string(key);
  const std::string& pattern = msg->second;
  std::string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const auto open = pattern.find('{', i);
    if (open == std::string::npos) break;
    const auto close = pattern.find('}', open);
    if (close == std::string::npos) break;
    out.append(pattern, i, open - i);
    const std::string_view inner =
        trim(std::string_view(pattern).substr(open + 1, close - open - 1));
    bool replaced = false;
    // A bare "{$}" is not a variable. The first argument with the name wins, so "Hi { $name }!"
    // with name=Ann gives "Hi Ann!". An unknown name writes the placeable back trimmed, as
    // "{$name}".
    if (inner.size() > 1 && inner.front() == '$') {
      const std::string_view name = inner.substr(1);
      for (const auto& [k, v] : args) {
        if (k == name) {
          out += v;
          replaced = true;
          break;
        }
      }
      if (!replaced) out += fmt::format("{{{}}}", inner);
    } else if (inner.size() >= 2 && inner.front() == '"' && inner.back() == '"') {
      out += inner.substr(1, inner.size() - 2);  // a string literal placeable
    } else {
      out += fmt::format("{{{}}}", inner);
    }
    i = close + 1;
  }
  out.append(pattern, i, std::string::npos);
  return out;
}

}  // namespace zelk_ui
