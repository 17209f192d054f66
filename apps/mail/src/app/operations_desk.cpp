// The completions of the ticketed operations, kept until the toolkit takes them.
#include "app/operations_desk.hpp"

#include <utility>
#include <variant>

namespace mail::app {

// The request key of the refresh being tracked, or nullopt when none is.
std::optional<base::Uuid> OperationsDesk::refresh_request() const {
  if (!refresh_) return std::nullopt;
  return refresh_->request;
}

// Overwrites any earlier record; start_operation refuses a new refresh while one is running.
void OperationsDesk::refresh_started(const base::Uuid& request, std::uint64_t ticket) {
  refresh_ = RunningRefresh{request, ticket};
}

void OperationsDesk::refresh_finished(const base::Uuid& request,
                                      std::optional<std::string> failure) {
  // A finish for another request, or with no refresh recorded, is dropped. refresh_ stays set
  // after this until take hands the completion over.
  if (!refresh_ || refresh_->request != request) return;
  const std::uint64_t ticket = refresh_->ticket;
  if (failure) {
    slots_[kRefreshSlot] =
        zelk_ui::CompletionFailed{ticket, "mail.refresh_failed", std::move(*failure)};
  } else {
    slots_[kRefreshSlot] = zelk_ui::CompletionDone{ticket, {}};
  }
}

void OperationsDesk::save_finished(const FinishedSave& finished) {
  if (!save_ticket_) return;
  // Clearing the ticket makes a second finish, or a later cancel_save, find nothing. An outcome
  // that arrives after a cancel is dropped by the check above.
  const std::uint64_t ticket = *std::exchange(save_ticket_, std::nullopt);
  std::visit(
      [&](const auto& outcome) {
        using O = std::decay_t<decltype(outcome)>;
        if constexpr (std::is_same_v<O, SaveDone>) {
          std::vector<std::string> changed;
          // The saved resource, if any, is reported as the one changed.
          if (finished.resource) changed.push_back(*finished.resource);
          slots_[kSaveSlot] = zelk_ui::CompletionDone{ticket, std::move(changed)};
        } else if constexpr (std::is_same_v<O, SaveFailed>) {
          slots_[kSaveSlot] =
              zelk_ui::CompletionFailed{ticket, "mail.attachment_save_failed", outcome.text};
        } else {
          slots_[kSaveSlot] = zelk_ui::CompletionCancelled{ticket, "attachment save cancelled"};
        }
      },
      finished.outcome);
}

// Matches only the running save's ticket. Clearing it means the saver's eventual outcome is
// ignored by save_finished.
bool OperationsDesk::cancel_save(std::uint64_t ticket) {
  if (save_ticket_ != ticket) return false;
  save_ticket_.reset();
  return true;
}

std::optional<zelk_ui::OperationCompletion> OperationsDesk::take(std::uint64_t ticket) {
  // Each completion alternative carries a ticket field, so the visit reads it uniformly.
  const auto ticket_of = [](const zelk_ui::OperationCompletion& c) {
    return std::visit([](const auto& v) { return v.ticket; }, c);
  };
  auto& refresh = slots_[kRefreshSlot];
  if (refresh && ticket_of(*refresh) == ticket) {
    // Taking the refresh completion also clears the refresh record, so refresh_request reports
    // none afterward.
    refresh_.reset();
    return std::exchange(refresh, std::nullopt);
  }
  auto& save = slots_[kSaveSlot];
  if (save && ticket_of(*save) == ticket) return std::exchange(save, std::nullopt);
  return std::nullopt;
}

}  // namespace mail::app
