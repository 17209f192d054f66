// The document's draft and its mirror in Drafts, kept under one id for as long as the draft
// exists.
#include "app/draft_mirror.hpp"

#include "base/unicode.hpp"
#include "doc/draft_store.hpp"
#include "doc/message_flags.hpp"
#include "outgoing/recipients.hpp"

namespace mail::app {

namespace {

constexpr std::string_view kNoSubject = "(no subject)";

bool has_draft_text(const DraftData& draft) {
  return !draft.to.empty() || !draft.subject.empty() || !draft.body.empty();
}

// A mirror that only its date sets apart is left as it is: storing it again would renew the
// store every frame.
bool same_but_date(MailMessage a, const MailMessage& b) {
  a.date = b.date;
  return a == b;
}

}  // namespace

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

base::Uuid DraftMirror::store(MailState& s, zelk_document::Document& doc, const DraftData& draft) {
  const base::Uuid id = message_id_.value_or(mirror_id_.value_or(base::Uuid::new_v4()));
  MailMessage m = message_from_draft(s.current_account(), draft);
  m.id = id;
  m.date = s.now_minutes;
  m.folder = FolderRole::Drafts;
  if (base::unicode::trim(m.subject).empty()) m.subject = kNoSubject;
  if (mirror_id_ && *mirror_id_ != id) s.store().remove(*mirror_id_);
  const MailMessage* stored = s.store().get(id);
  if (stored == nullptr || !same_but_date(m, *stored)) s.store().upsert(std::move(m));
  doc::mark_message_present(doc, id.to_string());
  mirror_id_ = id;
  return id;
}

void DraftMirror::reread(MailState& s, zelk_document::Document& doc) {
  document_draft_ = doc::load_draft(doc);
  if (has_draft_text(document_draft_)) {
    message_id_ = store(s, doc, document_draft_);
    return;
  }
  if (!mirror_id_) return;
  s.store().remove(*mirror_id_);
  mirror_id_.reset();
  message_id_.reset();
}

void DraftMirror::saved(MailState& s, zelk_document::Document& doc, std::uint64_t composition) {
  // The mirror shows the draft as the document keeps it, bounded.
  document_draft_ = doc::load_draft(doc);
  document_composition_ = composition;
  message_id_ = store(s, doc, document_draft_);
  if (edited_message_ && edited_message_->second == composition &&
      edited_message_->first != *message_id_) {
    s.store().remove(edited_message_->first);
    edited_message_.reset();
  }
}

DraftData DraftMirror::discard(MailState& s, zelk_document::Document& doc) {
  DraftData draft = doc::load_draft(doc);
  s.dispatch_mail_action(doc, action::DiscardDraft{});
  if (mirror_id_) s.store().remove(*mirror_id_);
  document_draft_ = DraftData{};
  document_composition_.reset();
  message_id_.reset();
  mirror_id_.reset();
  edited_message_.reset();
  return draft;
}

void DraftMirror::delivered(MailState& s, zelk_document::Document& doc, std::uint64_t composition,
                            const std::optional<base::Uuid>& draft_message) {
  if (draft_message) s.store().remove(*draft_message);
  if (document_composition_ == composition) {
    // The document's draft is the message that went out: keeping it would bring the sent
    // message back into Drafts and invite a second send.
    s.dispatch_mail_action(doc, action::DiscardDraft{});
    if (message_id_) s.store().remove(*message_id_);
    if (mirror_id_) s.store().remove(*mirror_id_);
    document_draft_ = DraftData{};
    document_composition_.reset();
    message_id_.reset();
    mirror_id_.reset();
  }
  if (edited_message_ && edited_message_->second == composition) edited_message_.reset();
}

std::optional<base::Uuid> DraftMirror::retired_by_send(std::uint64_t composition) const {
  std::optional<base::Uuid> retired;
  if (document_composition_ == composition) retired = message_id_;
  if (edited_message_ && edited_message_->second == composition) retired = edited_message_->first;
  return retired;
}

void DraftMirror::opened_document_draft(std::uint64_t composition) {
  // A send of this composition retires the document's draft.
  document_composition_ = composition;
  edited_message_.reset();
}

void DraftMirror::opened_message(const base::Uuid& id, std::uint64_t composition) {
  edited_message_ = std::pair{id, composition};
}

}  // namespace mail::app
