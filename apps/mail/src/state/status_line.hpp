#pragma once
// The window's status line: its text and the kind its source gave it. A line set from a failure
// (an engine failure, a refused or failed send, verification, a picker, a refused start) is a
// failure whatever its words; a line set from plain text has no kind of its own, and the toast
// reads its words. The kind travels with the text: writing a plain text, the way most status lines
// are written, makes a plain line, so no later line can inherit an earlier failure's kind.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace mail {

enum class StatusKind : std::uint8_t { Plain, Progress, Failure };

// Is the text itself, so every reader of the line keeps reading a string.
struct StatusLine : std::string {
  StatusKind kind = StatusKind::Plain;

  StatusLine() = default;
  StatusLine(std::string text) : std::string(std::move(text)) {}  // NOLINT: a plain line
  StatusLine(const char* text) : std::string(text) {}             // NOLINT: a plain line
  StatusLine(std::string text, StatusKind k) : std::string(std::move(text)), kind(k) {}

  static StatusLine failure(std::string text) { return {std::move(text), StatusKind::Failure}; }
  static StatusLine progress(std::string text) { return {std::move(text), StatusKind::Progress}; }
};

}  // namespace mail
