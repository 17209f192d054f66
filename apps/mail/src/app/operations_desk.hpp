#pragma once
// The interface operations that outlive their call: the one admitted refresh and the one admitted
// attachment save, and their finished completions until the toolkit takes them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/attachments/attachment_save.hpp"
#include "base/uuid.hpp"
#include "ui/operation.hpp"

namespace mail::app {

class OperationsDesk {
 public:
  // The refresh: admitted for an engine request, finished by that request's outcome.
  bool refresh_running() const { return refresh_.has_value(); }
  std::optional<base::Uuid> refresh_request() const;
  void refresh_started(const base::Uuid& request, std::uint64_t ticket);
  // Stores the refresh's completion when `request` is its engine request.
  void refresh_finished(const base::Uuid& request, std::optional<std::string> failure);

  // The save: admitted while its picker is open, finished by the saver's answer.
  void save_started(std::uint64_t ticket) { save_ticket_ = ticket; }
  // An admitted save still waiting, or its completion not yet taken.
  bool save_in_hand() const { return save_ticket_.has_value() || slots_[kSaveSlot].has_value(); }
  void save_finished(const FinishedSave& finished);
  // Whether `ticket` is the save still waiting for its picker; it is given up.
  bool cancel_save(std::uint64_t ticket);

  // The finished completion of `ticket`, once.
  std::optional<zelk_ui::OperationCompletion> take(std::uint64_t ticket);

 private:
  static constexpr std::size_t kRefreshSlot = 0;
  static constexpr std::size_t kSaveSlot = 1;
  struct RunningRefresh {
    base::Uuid request;
    std::uint64_t ticket = 0;
  };
  std::optional<RunningRefresh> refresh_;
  std::optional<std::uint64_t> save_ticket_;
  // First the refresh's, second the save's.
  std::array<std::optional<zelk_ui::OperationCompletion>, 2> slots_;
};

}  // namespace mail::app
