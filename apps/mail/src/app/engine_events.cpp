// Taking what the engine thread reports: the waiting events are applied under one borrow of the
// state by an EngineEventApplier (engine_event_apply.cpp), the account statuses it gives back are
// reported once that borrow is over, and a closed channel ends every request.
#include "app/mail_app.hpp"

namespace mail::app {

void MailApp::drain_engine_events(zelk_document::Document& doc) {
  if (!engine_ || engine_closed_) return;
  std::vector<EngineEvent> events;
  bool closed = false;
  for (;;) {
    std::optional<EngineEvent> event;
    const base::TryRecv got = engine_->events.try_recv(event);
    if (got == base::TryRecv::value) {
      events.push_back(std::move(*event));
      continue;
    }
    closed = got == base::TryRecv::disconnected;
    break;
  }
  if (!events.empty()) {
    const std::vector<AccountReport> reports = state_.write([&](MailState& s) {
      EngineEventApplier applier(s, doc, requests_, desk_, pending_send_, drafts_, composer_);
      for (const EngineEvent& event : events) applier.apply(event);
      s.changed = true;
      return applier.take_reports();
    });
    for (const AccountReport& report : reports) {
      report_account_status(report.account_key, report.status);
    }
    // The sheet that started a sign-in says under its form why it failed; the status line's
    // notice is gone a few seconds later.
    for (const EngineEvent& event : events) {
      if (const auto* failed = std::get_if<EngineEvent::Failed>(&event.value)) {
        setup_.sign_in_ended(failed->request, failed->message);
      } else if (const auto* signed_in = std::get_if<EngineEvent::SignedIn>(&event.value)) {
        setup_.sign_in_ended(signed_in->request, std::nullopt);
      }
    }
  }
  engine_busy_ = !requests_.empty();
  if (closed) engine_gone();
}

void MailApp::engine_gone() {
  // Without the engine thread no Finished will come: end every request now, or the window stays
  // busy and wakes every frame for ever.
  engine_closed_ = true;
  // An admitted refresh would otherwise never complete and block every later operation.
  if (auto refresh = desk_.refresh_request())
    desk_.refresh_finished(*refresh, std::string(kWorkerUnavailable));
  const std::unordered_map<base::Uuid, PendingRequest> ended = requests_.end_all();
  engine_busy_ = false;
  pending_send_.reset();  // the composer keeps its content
  state_.write([&](MailState& s) {
    s.status = StatusLine::failure(std::string(kWorkerUnavailable));
    for (const auto& [key, request] : ended) {
      if (request.folder && is_current_account(s, request.account_key))
        s.folder_loads.failed(*request.folder, std::string(kWorkerUnavailable));
    }
    s.changed = true;
  });
  needs_relayout_ = true;
}

}  // namespace mail::app
