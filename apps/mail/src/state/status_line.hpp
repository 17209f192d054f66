#pragma once
// The window's status line: its text and the kind its source gave it. Only the source knows what
// happened, so the kind is never read back from the words (a file named "failed-report.pdf" or a
// folder called "sync" would otherwise turn a success into an error or a spinner). The kind
// travels with the text: writing a plain text, the way most status lines are written, makes a
// plain line, so no later line can inherit an earlier failure's kind.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace mail {

// Plain is information; Warning is a success with something left undone, or an unavailable mode.
enum class StatusKind : std::uint8_t { Plain, Progress, Warning, Failure };

// Is the text itself, so every reader of the line keeps reading a string.
struct StatusLine : std::string {
  StatusKind kind = StatusKind::Plain;

  StatusLine() = default;
  StatusLine(std::string text) : std::string(std::move(text)) {}  // NOLINT: a plain line
  StatusLine(const char* text) : std::string(text) {}             // NOLINT: a plain line
  StatusLine(std::string text, StatusKind k) : std::string(std::move(text)), kind(k) {}

  static StatusLine failure(std::string text) { return {std::move(text), StatusKind::Failure}; }
  static StatusLine progress(std::string text) { return {std::move(text), StatusKind::Progress}; }
  static StatusLine warning(std::string text) { return {std::move(text), StatusKind::Warning}; }
};

}  // namespace mail
