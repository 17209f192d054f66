/*
 * Copies a MailMessage into the standalone summary types the catalogue builds from, so nothing in
 * a summary points back into the message. Attachments become summaries in the message's own order.
 */
#include "action_catalog/mailbox_snapshot.hpp"

#include "records/subject.hpp"

namespace mail::action_catalog {

std::vector<AttachmentSummary> attachment_summaries(const MailMessage& message) {
  std::vector<AttachmentSummary> out;
  out.reserve(message.attachments.size());
  for (const MailAttachment& attachment : message.attachments) {
    out.push_back({attachment.filename, attachment.size,
                   attachment.downloaded && !attachment.content.empty()});
  }
  return out;
}

MessageSummary MessageSummary::from_message(const MailMessage& message) {
  MessageSummary summary;
  summary.id = message.id.to_string();
  // thread_id starts as the message id; only a snapshot may replace it with a conversation key.
  summary.thread_id = summary.id;
  summary.subject = message.subject;
  summary.thread_subject = mail::thread_subject(message);
  summary.labels = message.labels;
  summary.attachments = attachment_summaries(message);
  summary.read = message.read;
  summary.starred = message.starred;
  summary.folder = message.folder;
  return summary;
}

}  // namespace mail::action_catalog
