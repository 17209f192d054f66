/*
 * Builds one message's resource: reveal, inspect, reply and forward operations, state toggles,
 * moves, labels, and one child resource per attachment. Toggles read the summary's current state
 * to pick both their title and their target value, so each resource reflects the message as it was
 * when built. Delete becomes a permanent purge when the message is already in Trash.
 */
#include "action_catalog/message_resource.hpp"

#include <fmt/core.h>

#include "action_catalog/declarations.hpp"
#include "action_catalog/payloads.hpp"
#include "records/text_trim.hpp"
#include "ui/byte_format.hpp"

namespace mail::action_catalog {
namespace {

// Trimming affects only the title. A blank subject falls back to kNoSubject, and a starred message
// gets "★ " in front; for example, a starred "  Hi " gives "★ Hi".
std::string message_title(const MessageSummary& summary) {
  std::string title(trim_text(summary.subject));
  if (title.empty()) title = kNoSubject;
  if (summary.starred) return fmt::format("★ {}", title);
  return title;
}

}  // namespace

// The id joins the message id and the attachment's position, and the save operation carries the
// same index, so attachments are addressed by position, not file name. Saving always asks for
// confirmation.
zelk_actions::Resource attachment_resource(const std::string& message_id, std::size_t index,
                                           const AttachmentSummary& attachment) {
  zelk_actions::Resource resource(
      fmt::format("mail.attachment:{}:{}", message_id, index), "mail.attachment",
      fmt::format("{} · {}", attachment.file_name, zelk_ui::format::bytes(attachment.size)));
  zelk_actions::ActionSpec save = encode_mail_effect_spec(
      "save", "Save attachment", operation::SaveAttachment{message_id, index});
  save.with_contract({.tags = {"mail", "attachment", "file-save"},
                      .kind = "mail.attachment",
                      .needs_network = false,
                      .needs_confirmation = true,
                      .sensitive = false});
  // Not downloaded yet: the save action stays listed but unavailable under kNotDownloadedCode.
  if (!attachment.available) {
    save.unavailable_because(std::string(kNotDownloadedCode),
                             "Attachment content is not downloaded yet");
  }
  resource.with_action(std::move(save));
  return resource;
}

zelk_actions::Resource message_resource(const MessageSummary& s) {
  const std::string& id = s.id;
  // One single-element list is shared by every id-list action below.
  const std::vector<std::string> ids{id};
  zelk_actions::Resource message(fmt::format("mail.message:{}", id), "mail.message",
                                 message_title(s));
  message.with_action(
      encode_mail_operation_spec("open", "Open message", operation::RevealMessage{id}));
  message.with_action(encode_mail_operation_spec("inspect", "Preview without marking read",
                                                 operation::InspectMessage{id}));
  message.with_action(encode_mail_operation_spec("reply", "Reply", operation::Reply{id}));
  message.with_action(
      encode_mail_operation_spec("reply-all", "Reply all", operation::ReplyAll{id}));
  message.with_action(encode_mail_operation_spec("forward", "Forward", operation::Forward{id}));
  // Title and target come from the current state. An unread message gets "Mark read" with SetRead
  // true; a read one gets "Mark unread" with false.
  message.with_action(encode_mail_action_spec("read", s.read ? "Mark unread" : "Mark read",
                                              action::SetRead{ids, !s.read}));
  message.with_action(encode_mail_action_spec("star", s.starred ? "Unstar" : "Star",
                                              action::SetStarred{ids, !s.starred}));
  message.with_action(
      encode_mail_action_spec("archive", "Archive", move_payload(ids, FolderRole::Archive)));
  // Inside Trash, delete purges; elsewhere it moves to Trash. Both forms are marked destructive.
  const bool in_trash = s.folder == FolderRole::Trash;
  message.with_action(encode_mail_action_spec("delete", in_trash ? "Delete permanently" : "Delete",
                                              in_trash ? MailAction(action::Purge{ids})
                                                       : move_payload(ids, FolderRole::Trash))
                          .destructive());
  message.with_action(zelk_actions::resource::text_input(
      "add-label", "Add label…", "Label", "label…", [id](std::string_view value) {
        return mail_action_payload(add_label_payload({id}, std::string(trim_text(value))));
      }));
  // Action ids use the label's position ("remove-label-0", "remove-label-1", …), so each names the
  // label at that index when built. The label text itself goes into the payload and the title.
  for (std::size_t n = 0; n < s.labels.size(); ++n) {
    message.with_action(encode_mail_action_spec(fmt::format("remove-label-{}", n),
                                                fmt::format("Remove label “{}”", s.labels[n]),
                                                remove_label_payload(ids, s.labels[n])));
  }
  for (std::size_t i = 0; i < s.attachments.size(); ++i) {
    message.with_child(attachment_resource(id, i, s.attachments[i]));
  }
  return message;
}

}  // namespace mail::action_catalog
