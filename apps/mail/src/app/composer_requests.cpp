// The queued requests that open the composer: a new message, a reply, a reply to all, a forward
// and a Drafts message reopened. A new composition keeps the Drafts id, since the document holds
// one draft and its one mirror is overwritten by the next save.
#include "app/composer_prefill.hpp"
#include "app/mail_app.hpp"
#include "app/window_surfaces.hpp"
#include "compose/recipient_text.hpp"
#include "draft_attachments/attachment_content.hpp"
#include "draft_attachments/attachment_rules.hpp"

namespace mail::app {

namespace {

std::optional<MailMessage> loaded_message(const SharedMailState& state, const base::Uuid& id) {
  return state.read([&](const MailState& s) -> std::optional<MailMessage> {
    const MailMessage* m = s.store().get(id);
    return m ? std::optional(*m) : std::nullopt;
  });
}

}  // namespace

bool MailApp::apply_compose_request(const AppRequest::Variant& request) {
  const auto opened = [this] {
    drafts_.opened_new();
    surfaces_->menu.menu.reset();
    needs_relayout_ = true;
    return true;
  };
  if (std::holds_alternative<AppRequest::ComposeNew>(request)) {
    composer_.reset();
    return opened();
  }
  if (const auto* r = std::get_if<AppRequest::Reply>(&request)) {
    const auto message = loaded_message(state_, r->id);
    if (!message) return true;
    composer_.prefill(compose::recipient_text(message->from), reply_subject(*message),
                      reply_quote(*message));
    ReplyThread thread = reply_thread(*message);
    composer_.set_thread(std::move(thread.in_reply_to), std::move(thread.references));
    return opened();
  }
  if (const auto* r = std::get_if<AppRequest::ReplyAll>(&request)) {
    const auto message = loaded_message(state_, r->id);
    if (!message) return true;
    const std::string own =
        state_.read([](const MailState& s) { return s.current_account().email; });
    composer_.prefill_with_cc(compose::recipient_text(message->from), reply_all_cc(*message, own),
                              reply_subject(*message), reply_quote(*message));
    ReplyThread thread = reply_thread(*message);
    composer_.set_thread(std::move(thread.in_reply_to), std::move(thread.references));
    return opened();
  }
  if (const auto* r = std::get_if<AppRequest::Forward>(&request)) {
    const auto message = loaded_message(state_, r->id);
    if (!message) return true;
    composer_.prefill("", forward_subject(*message), forward_body(*message));
    return opened();
  }
  if (const auto* r = std::get_if<AppRequest::EditDraftMessage>(&request)) {
    edit_draft_message(r->id);
    return true;
  }
  return false;
}

void MailApp::edit_draft_message(const base::Uuid& id) {
  const auto message = loaded_message(state_, id);
  if (!message) return;
  surfaces_->menu.menu.reset();
  needs_relayout_ = true;
  if (drafts_.message_id() == id) {
    // The mirror of the document's draft: the draft itself holds what the mirror cannot (its
    // attachments, its invitation, its rich body).
    open_draft_in_composer(drafts_.document_draft());
    return;
  }
  DraftData draft = draft_from_message(*message);
  // Attachments travel as blob store content; those the message carries in full are staged
  // again, the others cannot be sent and are left out.
  if (auto blobs = blob_store()) {
    for (const MailAttachment& attachment : message->attachments) {
      if (!attachment.downloaded || attachment.content.empty()) continue;
      if (auto kept = retain_attachment_content(*blobs, attachment.content, attachment.filename)) {
        draft.attachments.push_back(std::move(*kept));
      }
    }
  }
  draft.attachments = normalize_draft_attachments(draft.attachments);
  composer_.open_draft(draft);
  drafts_.opened_message(id, composer_.composition());
}

}  // namespace mail::app
