// What the engine thread reports, applied to the state: connections, synced messages,
// deliveries, sign-ins and failures.
#include "app/engine_event_apply.hpp"

#include <fmt/format.h>

#include "base/log.hpp"
#include "doc/store_bridge.hpp"
#include "records/folder_role.hpp"
#include "records/message_id.hpp"

namespace mail::app {

namespace {

CommandKind kind_expected(const EngineEvent::Variant& event) {
  return std::visit(
      [](const auto& e) -> CommandKind {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, EngineEvent::Connected> ||
                      std::is_same_v<E, EngineEvent::FoldersListed>) {
          return CommandKind::Connect;
        } else if constexpr (std::is_same_v<E, EngineEvent::Synced>) {
          return CommandKind::Refresh;
        } else if constexpr (std::is_same_v<E, EngineEvent::Delivered>) {
          return CommandKind::Send;
        } else if constexpr (std::is_same_v<E, EngineEvent::SignedIn>) {
          return CommandKind::OAuthSignIn;
        } else {
          return e.kind;  // Failed, Finished and ChangeDropped carry their command's kind
        }
      },
      event);
}

base::Uuid request_of(const EngineEvent::Variant& event) {
  return std::visit([](const auto& e) { return e.request; }, event);
}

}  // namespace

bool is_current_account(const MailState& state, std::string_view account_key) {
  return state.current_account().email == account_key;
}

void EngineEventApplier::apply(const EngineEvent& event) {
  const base::Uuid request = request_of(event.value);
  if (!requests_.matches(request, kind_expected(event.value))) {
    base::log::warn("mail::app", "mail: ignoring unmatched or wrong-kind engine event",
                    {{"request_id", request.to_string()}});
    return;
  }
  MailState& state = state_;
  zelk_document::Document& doc = doc_;
  const PendingRequest pending = requests_.at(request);

  if (const auto* connected = std::get_if<EngineEvent::Connected>(&event.value)) {
    state.status = fmt::format("Connected {}", connected->email);
    reports_.push_back({connected->email, AccountStatus::Started});
  } else if (const auto* listed = std::get_if<EngineEvent::FoldersListed>(&event.value)) {
    base::log::info("mail::app", "mail: server folders listed",
                    {{"count", std::to_string(listed->folders.size())}});
  } else if (const auto* synced = std::get_if<EngineEvent::Synced>(&event.value)) {
    desk_.refresh_finished(request, std::nullopt);
    if (!is_current_account(state, pending.account_key) ||
        !is_current_account(state, synced->email)) {
      base::log::debug("mail::app", "mail: dropping messages synced for another account",
                       {{"request_id", request.to_string()}});
      return;
    }
    // A selection that is the message its row stands for follows a newer reply into that row,
    // so the reader's commands act on the message it shows in full.
    const std::optional<std::size_t> own_row = state.selected_row();
    const bool row_message = own_row && state.list_rows()[*own_row].id == state.selected;
    for (const MailMessage& message : synced->messages) {
      state.seed_backlog.seed_now(doc, state.store(), message.id);
      doc::seed_message_flags(doc, message);
      state.store().upsert(message);
    }
    if (row_message) {
      if (const std::optional<std::size_t> row = state.selected_row()) {
        state.selected = state.list_rows()[*row].id;
      }
    }
    state.folder_loads.loaded(synced->folder);
    if (synced->folder == state.folder && !state.selected) {
      const std::vector<MailThread>& threads = state.folder_conversations();
      if (!threads.empty() && !threads.front().ids.empty()) {
        state.selected = threads.front().ids.back();
      }
    }
    state.status = synced->messages.empty()
                       ? fmt::format("{} up to date", folder_display_name(synced->folder))
                       : fmt::format("Synced {} messages", synced->messages.size());
    reports_.push_back({synced->email, AccountStatus::Succeeded});
  } else if (const auto* delivered = std::get_if<EngineEvent::Delivered>(&event.value)) {
    if (!pending_send_ || pending_send_->request != request) return;
    if (!is_current_account(state, pending.account_key)) {
      // The message left; only its copy in Sent belongs to another account's store.
      base::log::debug("mail::app", "mail: delivered message belongs to another account",
                       {{"request_id", request.to_string()}});
      pending_send_.reset();
      state.status = fmt::format("Delivered ({} bytes)", delivered->bytes);
      return;
    }
    PendingSend sent = std::move(*pending_send_);
    pending_send_.reset();
    settle_delivered_draft(sent);
    // Under the id its copy on the server will have, so the next refresh of Sent replaces
    // this row instead of adding a second one.
    if (!delivered->message_id.empty()) {
      sent.sent.message_id = delivered->message_id;
      sent.sent.id = message_uuid(delivered->message_id);
    }
    state.seed_backlog.seed_now(doc, state.store(), sent.sent.id);
    doc::seed_message_flags(doc, sent.sent);
    state.store().upsert(std::move(sent.sent));
    // Not a conditional expression: its common type would be the plain string, losing the kind.
    if (delivered->sent_copy_failure) {
      state.status = StatusLine::warning(
          fmt::format("Delivered ({} bytes); the copy in Sent could not be saved: {}",
                      delivered->bytes, *delivered->sent_copy_failure));
    } else {
      state.status = fmt::format("Delivered ({} bytes)", delivered->bytes);
    }
  } else if (const auto* signed_in = std::get_if<EngineEvent::SignedIn>(&event.value)) {
    state.status = fmt::format("Signed in as {}", signed_in->email);
    reports_.push_back({signed_in->email, AccountStatus::Succeeded});
  } else if (const auto* failed = std::get_if<EngineEvent::Failed>(&event.value)) {
    const std::string text = fmt::format("{}: {}", failed->op, failed->message);
    state.status = StatusLine::failure(text);
    if (pending.folder && is_current_account(state, pending.account_key))
      state.folder_loads.failed(*pending.folder, text);
    desk_.refresh_finished(request, text);
    // A refused credential, or none to be had, asks for a new sign-in.
    reports_.push_back({pending.account_key, failed->cause == FailureKind::Authentication
                                                 ? AccountStatus::NeedsAuthentication
                                                 : AccountStatus::Failed});
    if (pending_send_ && pending_send_->request == request) pending_send_.reset();
  } else if (const auto* dropped = std::get_if<EngineEvent::ChangeDropped>(&event.value)) {
    state.status = StatusLine::failure(
        fmt::format("An earlier change was given up — {}: {}", dropped->op, dropped->message));
  } else if (std::holds_alternative<EngineEvent::Finished>(event.value)) {
    requests_.finished(request);
  }
}

void EngineEventApplier::settle_delivered_draft(const PendingSend& sent) {
  drafts_.delivered(state_, doc_, sent.composition, sent.draft_message);
  // Edits made after Send, or a new composition, stay open.
  if (composer_.still_holds(sent.composition, sent.draft)) composer_.close();
}

}  // namespace mail::app
