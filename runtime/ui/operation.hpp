#pragma once
// Interface-level operations the toolkit hands to an application (payload kind plus bytes), and
// the results of admitting, starting and completing them.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace zelk_ui {

// How far a caller may go: 0 nothing, 1 the portal path (ticketed work), 2 the mutable path.
enum class AccessLevel : std::uint8_t { None = 0, Portal = 1, Mutable = 2 };

struct OperationFailed {
  std::string message;
  friend bool operator==(const OperationFailed&, const OperationFailed&) = default;
};

// Admission: handled (true or false), or a failure.
using AdmitResult = std::variant<bool, OperationFailed>;

struct OperationNotHandled {
  friend bool operator==(const OperationNotHandled&, const OperationNotHandled&) = default;
};
struct OperationPending {
  friend bool operator==(const OperationPending&, const OperationPending&) = default;
};
struct OperationDone {
  std::vector<std::string> changed_kinds;  // resource kinds whose contents changed
  friend bool operator==(const OperationDone&, const OperationDone&) = default;
};
using StartResult =
    std::variant<OperationNotHandled, OperationFailed, OperationPending, OperationDone>;

struct CompletionDone {
  std::uint64_t ticket = 0;
  std::vector<std::string> changed_resources;  // addresses whose contents changed
  friend bool operator==(const CompletionDone&, const CompletionDone&) = default;
};
struct CompletionFailed {
  std::uint64_t ticket = 0;
  std::string code;
  std::string message;
  friend bool operator==(const CompletionFailed&, const CompletionFailed&) = default;
};
struct CompletionCancelled {
  std::uint64_t ticket = 0;
  std::string message;
  friend bool operator==(const CompletionCancelled&, const CompletionCancelled&) = default;
};
using OperationCompletion = std::variant<CompletionDone, CompletionFailed, CompletionCancelled>;

}  // namespace zelk_ui
