// Sending and drafts. A send is built once here as a test, then handed to the engine; the sent
// message lands in Sent on delivery. The document holds the one draft; a message in Drafts
// mirrors it under one id for as long as it exists.
#include <fmt/format.h>

#include <algorithm>

#include "app/mail_app.hpp"
#include "base/log.hpp"
#include "base/unicode.hpp"
#include "doc/draft_store.hpp"
#include "doc/message_flags.hpp"
#include "draft_attachments/attachment_rules.hpp"
#include "outgoing/outgoing_message.hpp"
#include "outgoing/recipients.hpp"

namespace mail::app {

void MailApp::send_message() {
  store_compose_format(composer_.plain_text_mode());
  // A send that does not leave is a failure, whatever its words.
  const auto refuse = [this](std::string text) {
    state_.write([&](MailState& s) { s.status = StatusLine::failure(std::move(text)); });
    needs_relayout_ = true;
  };
  const auto in_flight = [this](std::string_view text) {
    state_.write([&](MailState& s) { s.status = StatusLine::progress(std::string(text)); });
    composer_.set_sending(true);
    needs_relayout_ = true;
  };
  if (pending_send_) return in_flight("Message is still sending…");
  DraftData draft = composer_.draft();
  const StoredConfig account = state_.read([](const MailState& s) { return s.current_account(); });
  if (base::unicode::trim(account.email).empty()) {
    return refuse("Add a sending account before sending this message");
  }
  if (!engine_)
    return refuse("Sending is unavailable in this offline preview; save a draft instead");
  const auto blobs = blob_store();
  if (!blobs) return refuse(fmt::format("Send failed: {}", blobs.error()));
  const Contact sender = Contact::from_parts(account.display_name, account.email);
  if (auto built = outgoing::build_outgoing_message(*blobs, sender, draft); !built) {
    return refuse(fmt::format("Send failed: {}", built.error()));
  }
  MailMessage sent = message_from_draft(account, draft);
  sent.id = base::Uuid::new_v4();
  sent.date = state_.read([](const MailState& s) { return s.now_minutes; });
  sent.folder = FolderRole::Sent;
  const auto request = send_engine_command(EngineCommand::send(account, draft));
  if (!request) return;
  // The Drafts message this composition wrote or came from goes once the message is out.
  const std::optional<base::Uuid> draft_message = drafts_.retired_by_send(composer_.composition());
  pending_send_ = PendingSend{std::move(sent), *request, draft_message, composer_.composition(),
                              std::move(draft)};
  in_flight(kSending);
}

void MailApp::save_draft(zelk_document::Document& doc) {
  const DraftData draft = composer_.draft();
  state_.write([&](MailState& s) {
    s.save_draft(doc, draft);
    drafts_.saved(s, doc, composer_.composition());
    s.status = "Draft saved to Drafts";
  });
  composer_.close();
  store_compose_format(composer_.plain_text_mode());
  needs_relayout_ = true;
}

void MailApp::before_exit(zelk_document::Document& doc) {
  // One left by an earlier window is kept before this one's kept composition is let go.
  recover_unsaved_composition(doc);
  discard_removed_account_draft(doc);
  if (composer_.is_open()) keep_composition(doc);
  doc::clear_unsaved_composition(doc);
}

void MailApp::discard_removed_account_draft(zelk_document::Document& doc) {
  if (!drafts_.take_account_removed()) return;
  const DraftData draft = state_.write([&](MailState& s) { return drafts_.discard(s, doc); });
  // Content is shared by key: what the open composer or a send in flight still holds stays.
  std::vector<DraftAttachment> held;
  if (composer_.is_open()) held = composer_.attachments();
  if (pending_send_)
    held.insert(held.end(), pending_send_->draft.attachments.begin(),
                pending_send_->draft.attachments.end());
  const auto blobs = blob_store();
  if (!blobs) return;
  for (const DraftAttachment& attachment : draft.attachments) {
    const bool still_held = std::ranges::any_of(
        held, [&](const DraftAttachment& h) { return h.content_id == attachment.content_id; });
    if (still_held || !attachment.content_id.starts_with(kAttachmentContentIdPrefix)) continue;
    const auto removed = blobs->remove(
        std::string_view(attachment.content_id).substr(kAttachmentContentIdPrefix.size()));
    if (!removed) {
      base::log::warn("mail::app", "mail: could not remove a staged attachment",
                      {{"error", removed.error()}});
    }
  }
}

base::Uuid MailApp::store_draft_message(zelk_document::Document& doc, const DraftData& draft) {
  return state_.write([&](MailState& s) { return drafts_.store(s, doc, draft); });
}

void MailApp::mirror_document_draft(zelk_document::Document& doc) {
  state_.write([&](MailState& s) { drafts_.reread(s, doc); });
}

}  // namespace mail::app
