#pragma once
// The bookkeeping between the document's one draft, the compositions of the composer and the
// message in Drafts that mirrors the draft. Its changes to the store run under the caller's
// borrow of the state: they take the state itself and never reach its shared cell.
#include <cstdint>
#include <optional>
#include <utility>

#include "base/uuid.hpp"
#include "document/document.hpp"
#include "state/mail_state.hpp"

namespace mail::app {

class DraftMirror {
 public:
  // The document's draft as last read, and the Drafts message that mirrors it.
  const DraftData& document_draft() const { return document_draft_; }
  const std::optional<base::Uuid>& message_id() const { return message_id_; }

  // Keeps the Drafts message that mirrors `draft` and answers its id.
  base::Uuid store(MailState& s, zelk_document::Document& doc, const DraftData& draft);
  // The document's draft as it now reads, and its mirror; a draft without text takes its
  // mirror away (discarded through its resource, or by a delivery).
  void reread(MailState& s, zelk_document::Document& doc);
  // `composition` saved its draft into the document: the mirror follows, and a Drafts message
  // that composition was editing lives on as the mirror.
  void saved(MailState& s, zelk_document::Document& doc, std::uint64_t composition);
  // The document's draft is gone with its account: the draft, its mirror and every link go.
  // Answers the draft that was discarded.
  DraftData discard(MailState& s, zelk_document::Document& doc);
  // A message of `composition` was delivered: the Drafts message it wrote or came from goes,
  // and the document's draft too when that composition wrote it.
  void delivered(MailState& s, zelk_document::Document& doc, std::uint64_t composition,
                 const std::optional<base::Uuid>& draft_message);

  // The Drafts message a send of `composition` retires once delivered, if any.
  std::optional<base::Uuid> retired_by_send(std::uint64_t composition) const;

  // The composer opened: the document's draft, a Drafts message, or a new composition.
  void opened_document_draft(std::uint64_t composition);
  void opened_message(const base::Uuid& id, std::uint64_t composition);
  void opened_new() { edited_message_.reset(); }
  // The document's draft was replaced from outside the composer; the next store picks the id.
  void forget_message_id() { message_id_.reset(); }

  // The account in use was removed; its draft goes at the next document step.
  void account_removed() { removed_account_ = true; }
  bool take_account_removed() { return std::exchange(removed_account_, false); }

 private:
  DraftData document_draft_;
  // The composition the document's draft came from or was saved by.
  std::optional<std::uint64_t> document_composition_;
  std::optional<base::Uuid> message_id_;
  // A Drafts message being edited, and the composition editing it: a save or a send of that
  // composition replaces it.
  std::optional<std::pair<base::Uuid, std::uint64_t>> edited_message_;
  // The last mirror stored: a mirror stored under another id replaces it, so Drafts never shows
  // two copies of the one document draft.
  std::optional<base::Uuid> mirror_id_;
  bool removed_account_ = false;
};

// The message a draft becomes: in Drafts as its mirror, in Sent once delivered.
MailMessage message_from_draft(const StoredConfig& account, const DraftData& draft);

}  // namespace mail::app
