// Interface operations the toolkit hands the window (payload kind "mail.operation"): which of
// admission, start and resolve carries out each one at which access level, and the completions
// of the two ticketed ones (the refresh and the attachment save) until the toolkit takes them.
#include <fmt/format.h>

#include "action_catalog/decode_operation.hpp"
#include "app/mail_app.hpp"
#include "app/operations_checks.hpp"
#include "doc/draft_store.hpp"

namespace mail::app {

namespace {

using zelk_ui::AccessLevel;
using zelk_ui::AdmitResult;
using zelk_ui::OperationFailed;
using zelk_ui::StartResult;

// The one payload kind this window accepts. operation_kinds reports it, and start_operation turns
// away any other kind before it decodes anything.
constexpr std::string_view kOperationKind = "mail.operation";

// Wraps a refusal text as the toolkit's failure result. A failure says the operation is a mail
// operation that cannot run; a plain false means another path or handler may take it.
OperationFailed failure(std::string_view text) {
  return OperationFailed{std::string(text)};
}

}  // namespace

std::vector<std::string> MailApp::operation_kinds() const {
  return {std::string(kOperationKind)};
}

zelk_ui::AdmitResult MailApp::admit_operation(AccessLevel level, std::string_view kind,
                                              std::string_view payload,
                                              zelk_document::Document& doc) {
  // decode_mail_operation gives an optional of expected. If it is empty, the payload is not a mail
  // operation and admission answers false. If it holds an error, the mail operation is malformed
  // and that error comes back as a failure.
  auto decoded = action_catalog::decode_mail_operation(kind, payload);
  if (!decoded) return false;
  if (!*decoded) return failure(decoded->error());
  const MailOperation& op = **decoded;
  // None access admits nothing, even a well-formed operation; this check comes only after
  // decoding, so malformed payloads still report their error.
  if (level == AccessLevel::None) return false;

  // At portal level, admission carries out only the refresh. Save attachment is refused with a
  // pointer to its ticketed path in start_operation, and every other operation answers false.
  if (level == AccessLevel::Portal) {
    if (std::holds_alternative<operation::SaveAttachment>(op)) {
      return failure("Save attachment must use the admitted portal operation path");
    }
    if (std::holds_alternative<operation::RefreshCurrentFolder>(op)) {
      if (!engine_) return failure("no connected mail account is available");
      // Answering handled when nothing went out would tell the caller a refresh runs.
      if (!sync_current_account()) return failure(kRefreshNotQueued);
      return true;
    }
    return false;
  }

  // The mutable path.
  std::optional<std::string> refused;
  // refused holds a reason that becomes a failure. handled goes false only for operations that
  // belong to start_operation or resolve_operation_message.
  bool handled = true;
  std::visit(
      [&](const auto& o) {
        using O = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<O, operation::ComposeNew>) {
          state_.write([](MailState& s) { s.push_request({AppRequest::ComposeNew{}}); });
        } else if constexpr (std::is_same_v<O, operation::RefreshCurrentFolder> ||
                             std::is_same_v<O, operation::SaveAttachment> ||
                             std::is_same_v<O, operation::PrepareCalendarInvitation>) {
          // Answering false here lets the toolkit route these to start_operation or
          // resolve_operation_message, which carry them out.
          handled = false;
        } else if constexpr (std::is_same_v<O, operation::RevealFolder>) {
          // A folder name that no longer parses is refused rather than replaced by some default
          // folder.
          const auto role = parse_folder_role(o.folder);
          if (!role) {
            refused = "folder no longer exists";
            return;
          }
          state_.write([&](MailState& s) { s.reveal_folder(*role); });
        } else if constexpr (std::is_same_v<O, operation::RevealAccount>) {
          // Finds the account by id and activates it by its index, then shows its Inbox. The
          // lambda's bool reports whether any entry matched, for example false once the account
          // was removed.
          const bool found = state_.write([&](MailState& s) {
            const auto& entries = s.accounts().entries;
            for (std::size_t i = 0; i < entries.size(); ++i) {
              if (entries[i].id != o.id) continue;
              s.set_active_account(i);
              s.reveal_folder(FolderRole::Inbox);
              return true;
            }
            return false;
          });
          if (!found) refused = "account no longer exists";
        } else if constexpr (std::is_same_v<O, operation::RevealMessage>) {
          // Opening a message writes to the document, and resolve_operation_message does that at
          // Mutable level, so admission refuses it.
          refused = "Open message must use the admitted mutable operation path";
        } else if constexpr (std::is_same_v<O, operation::InspectMessage>) {
          const auto id = base::Uuid::parse(o.id);
          if (!id) {
            refused = "invalid message id";
            return;
          }
          // preview_message shows the message without changing its read state, unlike the
          // open_message call in resolve_operation_message.
          const bool loaded = state_.write([&](MailState& s) {
            if (!s.preview_message(*id)) return false;
            s.status = "Previewing without changing this message’s read state";
            return true;
          });
          if (!loaded) refused = "message is no longer loaded";
        } else if constexpr (std::is_same_v<O, operation::Reply> ||
                             std::is_same_v<O, operation::ReplyAll> ||
                             std::is_same_v<O, operation::Forward>) {
          const auto id = base::Uuid::parse(o.id);
          if (!id) {
            refused = "invalid message id";
            return;
          }
          // The id must still name a message in the store. The reply or forward is only queued as
          // a request here and is carried out by apply_queued_operations below.
          const bool loaded = state_.write([&](MailState& s) {
            if (s.store().get(*id) == nullptr) return false;
            if constexpr (std::is_same_v<O, operation::Reply>) {
              s.push_request({AppRequest::Reply{*id}});
            } else if constexpr (std::is_same_v<O, operation::ReplyAll>) {
              s.push_request({AppRequest::ReplyAll{*id}});
            } else {
              s.push_request({AppRequest::Forward{*id}});
            }
            return true;
          });
          if (!loaded) refused = "message is no longer loaded";
        } else if constexpr (std::is_same_v<O, operation::RevealDraft>) {
          // The document's draft is loaded into the composer; relayout is flagged because the
          // composer's content changed.
          open_draft_in_composer(doc::load_draft(doc));
          drafts_.forget_message_id();
          needs_relayout_ = true;
        }
      },
      op);
  // A refusal takes precedence over not-handled. Only a fully handled operation drains the queued
  // requests and answers true.
  if (refused) return failure(*refused);
  if (!handled) return false;
  // Runs the requests pushed into state above, such as ComposeNew or Reply.
  apply_queued_operations();
  return true;
}

zelk_ui::StartResult MailApp::start_operation(std::uint64_t ticket, AccessLevel level,
                                              std::string_view kind, std::string_view payload,
                                              zelk_document::Document&) {
  // Only portal-level operations of this window's kind are started here with a ticket; anything
  // else is left to other handlers.
  if (level != AccessLevel::Portal || kind != kOperationKind) return zelk_ui::OperationNotHandled{};
  auto decoded = action_catalog::decode_mail_operation(kind, payload);
  if (!decoded) return zelk_ui::OperationNotHandled{};
  if (!*decoded) return failure(decoded->error());
  const MailOperation& op = **decoded;

  // The save is checked before the busy check below, so a save can start while a refresh or engine
  // work is running. save_attachment returns a refusal text or nothing. On success the desk
  // records the ticket so the outcome can be queued as that ticket's completion.
  if (const auto* save = std::get_if<operation::SaveAttachment>(&op)) {
    const auto id = base::Uuid::parse(save->message_id);
    if (!id) return failure("invalid message id");
    if (auto refused = save_attachment(*id, static_cast<std::size_t>(save->index))) {
      return failure(*refused);
    }
    desk_.save_started(ticket);
    return zelk_ui::OperationPending{};
  }
  // Only one refresh at a time, and none while the engine is busy.
  if (desk_.refresh_running() || engine_busy_)
    return failure("a mail operation is already running");
  if (std::holds_alternative<operation::RefreshCurrentFolder>(op)) {
    // sync_current_account returns the request key. The desk later matches refresh_finished
    // against this key to find the ticket.
    const auto key = sync_current_account();
    if (!key) return failure(kRefreshNotQueued);
    desk_.refresh_started(*key, ticket);
    return zelk_ui::OperationPending{};
  }
  return zelk_ui::OperationNotHandled{};
}

zelk_ui::StartResult MailApp::resolve_operation_message(std::uint64_t ticket, AccessLevel level,
                                                        std::string_view kind,
                                                        std::string_view payload,
                                                        zelk_document::Document& doc) {
  // Decodes as admission does. A payload that is not a mail operation falls through to
  // start_operation at the end, which answers not handled.
  auto decoded = action_catalog::decode_mail_operation(kind, payload);
  if (decoded && !*decoded) return failure(decoded->error());
  if (decoded && level == AccessLevel::Mutable) {
    if (const auto* open = std::get_if<operation::RevealMessage>(&**decoded)) {
      const auto id = base::Uuid::parse(open->id);
      if (!id) return failure("invalid message id");
      // At Mutable level, open_message writes into the document. False means the message is no
      // longer loaded.
      if (!state_.write([&](MailState& s) { return s.open_message(doc, *id); })) {
        return failure("message is no longer loaded");
      }
      apply_queued_operations();
      return zelk_ui::OperationDone{};
    }
  }
  if (decoded && level == AccessLevel::Portal) {
    if (const auto* invite = std::get_if<operation::PrepareCalendarInvitation>(&**decoded)) {
      auto draft = invitation_draft(*invite);
      if (!draft) return failure(draft.error());
      // Preparing replaces the document's draft and the composition: never over unsent work.
      if (composer_has_content() || draft_has_content(doc::load_draft(doc))) {
        return failure(kInvitationWouldReplaceDraft);
      }
      // The draft is saved into the document before the composer opens it. The result names
      // "mail.draft" as the resource that changed.
      state_.write([&](MailState& s) {
        s.save_draft(doc, *draft);
        s.status = "Invitation prepared — review it before sending";
      });
      open_draft_in_composer(*draft);
      drafts_.forget_message_id();
      needs_relayout_ = true;
      return zelk_ui::OperationDone{{"mail.draft"}};
    }
  }
  // All remaining cases, including a portal refresh or save, go on to start_operation with the
  // same ticket.
  return start_operation(ticket, level, kind, payload, doc);
}

std::optional<zelk_ui::OperationCompletion> MailApp::take_portal_completion(std::uint64_t ticket,
                                                                            bool cancel) {
  // A completion already queued for this ticket is returned, whether or not cancel is asked.
  if (auto completion = desk_.take(ticket)) return completion;
  // Only a save still running under this ticket can be cancelled. For a running refresh this
  // returns nullopt. The cancelled completion is returned directly rather than queued in the desk.
  if (cancel && desk_.cancel_save(ticket)) {
    attachment_saver_.cancel();
    needs_relayout_ = true;
    return zelk_ui::CompletionCancelled{ticket, "attachment save cancelled"};
  }
  return std::nullopt;
}

}  // namespace mail::app
