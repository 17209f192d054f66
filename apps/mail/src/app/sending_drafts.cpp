// Sending and drafts. A send is built once here as a test, then handed to the engine; the sent
// message lands in Sent on delivery. The document holds the one draft; a message in Drafts
// mirrors it under one id for as long as it exists.
#include <fmt/format.h>

#include <algorithm>

#include "app/mail_app.hpp"
#include "base/log.hpp"
#include "base/unicode.hpp"
#include "draft_attachments/attachment_rules.hpp"
#include "mailbox_doc/draft_store.hpp"
#include "mailbox_doc/message_flags.hpp"
#include "outgoing/outgoing_message.hpp"
#include "outgoing/recipients.hpp"

namespace mail::app {

namespace {

constexpr std::string_view kNoSubject = "(no subject)";

bool has_draft_text(const DraftData& draft) {
  return !draft.to.empty() || !draft.subject.empty() || !draft.body.empty();
}

MailMessage message_from_draft(const StoredConfig& account, const DraftData& draft) {
  MailMessage m;
  m.from = Contact::from_parts(account.display_name, account.email);
  m.to = outgoing::parse_recipients(draft.to);
  m.cc = outgoing::parse_recipients(draft.cc);
  m.subject = draft.subject;
  m.text_body = draft.body;
  m.html_body = draft.html_body;
  m.in_reply_to = draft.in_reply_to;
  m.references = draft.references;
  for (const DraftAttachment& a : draft.attachments) {
    m.attachments.push_back(MailAttachment::declared(a.filename, a.mime, a.size));
  }
  m.read = true;
  return m;
}

// A mirror that only its date sets apart is left as it is: storing it again would renew the
// store every frame.
bool same_but_date(MailMessage a, const MailMessage& b) {
  a.date = b.date;
  return a == b;
}

}  // namespace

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
  std::optional<base::Uuid> draft_message;
  if (document_draft_composition_ == composer_.composition()) draft_message = draft_message_id_;
  if (edited_message_ && edited_message_->second == composer_.composition()) {
    draft_message = edited_message_->first;
  }
  pending_send_ = PendingSend{std::move(sent), *request, draft_message, composer_.composition(),
                              std::move(draft)};
  in_flight(kSending);
}

void MailApp::save_draft(zelk_document::Document& doc) {
  const DraftData draft = composer_.draft();
  state_.write([&](MailState& s) { s.save_draft(doc, draft); });
  // The mirror shows the draft as the document keeps it, bounded.
  document_draft_ = doc::load_draft(doc);
  document_draft_composition_ = composer_.composition();
  draft_message_id_ = store_draft_message(doc, document_draft_);
  if (edited_message_ && edited_message_->second == composer_.composition() &&
      edited_message_->first != *draft_message_id_) {
    // The edited Drafts message now lives on as the document's draft and its mirror.
    state_.write([&](MailState& s) { s.store().remove(edited_message_->first); });
    edited_message_.reset();
  }
  state_.write([](MailState& s) { s.status = "Draft saved to Drafts"; });
  composer_.close();
  store_compose_format(composer_.plain_text_mode());
  needs_relayout_ = true;
}

void MailApp::before_exit(zelk_document::Document& doc) {
  discard_removed_account_draft(doc);
  if (composer_.is_open()) keep_composition(doc);
}

void MailApp::discard_removed_account_draft(zelk_document::Document& doc) {
  if (!std::exchange(removed_account_draft_, false)) return;
  const DraftData draft = doc::load_draft(doc);
  state_.write([&](MailState& s) {
    s.dispatch_mail_action(doc, action::DiscardDraft{});
    if (mirror_id_) s.store().remove(*mirror_id_);
  });
  document_draft_ = DraftData{};
  document_draft_composition_.reset();
  draft_message_id_.reset();
  mirror_id_.reset();
  edited_message_.reset();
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
  const base::Uuid id = draft_message_id_.value_or(mirror_id_.value_or(base::Uuid::new_v4()));
  state_.write([&](MailState& s) {
    MailMessage m = message_from_draft(s.current_account(), draft);
    m.id = id;
    m.date = s.now_minutes;
    m.folder = FolderRole::Drafts;
    if (base::unicode::trim(m.subject).empty()) m.subject = kNoSubject;
    if (mirror_id_ && *mirror_id_ != id) s.store().remove(*mirror_id_);
    const MailMessage* stored = s.store().get(id);
    if (stored == nullptr || !same_but_date(m, *stored)) s.store().upsert(std::move(m));
  });
  doc::mark_message_present(doc, id.to_string());
  mirror_id_ = id;
  return id;
}

void MailApp::mirror_document_draft(zelk_document::Document& doc) {
  document_draft_ = doc::load_draft(doc);
  if (has_draft_text(document_draft_)) {
    draft_message_id_ = store_draft_message(doc, document_draft_);
    return;
  }
  // The draft was discarded (through its resource, or by a delivery): so is its mirror.
  if (!mirror_id_) return;
  state_.write([&](MailState& s) { s.store().remove(*mirror_id_); });
  mirror_id_.reset();
  draft_message_id_.reset();
}

void MailApp::settle_delivered_draft(MailState& state, zelk_document::Document& doc,
                                     const PendingSend& sent) {
  if (sent.draft_message) state.store().remove(*sent.draft_message);
  if (document_draft_composition_ == sent.composition) {
    // The document's draft is the message that went out: keeping it would bring the sent
    // message back into Drafts and invite a second send.
    state.dispatch_mail_action(doc, action::DiscardDraft{});
    if (draft_message_id_) state.store().remove(*draft_message_id_);
    if (mirror_id_) state.store().remove(*mirror_id_);
    document_draft_ = DraftData{};
    document_draft_composition_.reset();
    draft_message_id_.reset();
    mirror_id_.reset();
  }
  if (edited_message_ && edited_message_->second == sent.composition) edited_message_.reset();
  // Edits made after Send, or a new composition, stay open.
  if (composer_.still_holds(sent.composition, sent.draft)) composer_.close();
}

}  // namespace mail::app
