#pragma once
// The engine's events applied inside the drain's one mutable borrow of the shared state. The
// applier is handed the state itself and only the parts of the application the events change,
// and has no way to the shared cell: nothing it calls can borrow the state a second time, which
// would stop the program. What has to wait until the borrow is over, the account statuses for the
// identity store, comes back as values.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/draft_mirror.hpp"
#include "app/operations_desk.hpp"
#include "app/pending_requests.hpp"
#include "compose/compose_window.hpp"
#include "document/document.hpp"
#include "engine/commands.hpp"
#include "state/mail_state.hpp"

namespace mail::app {

// An account's sync status as the identity store records it.
enum class AccountStatus : std::uint8_t { Started, Succeeded, NeedsAuthentication, Failed };

struct AccountReport {
  std::string account_key;
  AccountStatus status = AccountStatus::Started;
};

// Whether `account_key` names the account in use: a store holds the current account's messages
// only, so reports for another land nowhere.
bool is_current_account(const MailState& state, std::string_view account_key);

class EngineEventApplier {
 public:
  EngineEventApplier(MailState& state, zelk_document::Document& doc, PendingRequests& requests,
                     OperationsDesk& desk, std::optional<PendingSend>& pending_send,
                     DraftMirror& drafts, compose::ComposeWindow& composer)
      : state_(state),
        doc_(doc),
        requests_(requests),
        desk_(desk),
        pending_send_(pending_send),
        drafts_(drafts),
        composer_(composer) {}
  EngineEventApplier(const EngineEventApplier&) = delete;
  EngineEventApplier& operator=(const EngineEventApplier&) = delete;

  // An event applies only when it matches a request in flight by key and kind; any other is
  // logged and dropped.
  void apply(const EngineEvent& event);
  // The account statuses the events gave, in their order, for the caller to report once the
  // borrow is over.
  std::vector<AccountReport> take_reports() { return std::exchange(reports_, {}); }

 private:
  // After delivery: the document's draft and its mirror go when the sent composition wrote them,
  // and the composer closes when it still holds what was sent.
  void settle_delivered_draft(const PendingSend& sent);

  MailState& state_;
  zelk_document::Document& doc_;
  PendingRequests& requests_;
  OperationsDesk& desk_;
  std::optional<PendingSend>& pending_send_;
  DraftMirror& drafts_;
  compose::ComposeWindow& composer_;
  std::vector<AccountReport> reports_;
};

}  // namespace mail::app
