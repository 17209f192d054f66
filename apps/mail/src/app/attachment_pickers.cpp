// The two file pickers of the window: saving an attachment of a loaded message and attaching a
// file to the message being composed. Their answers are taken by the frame pump.
#include "app/mail_app.hpp"

namespace mail::app {

std::optional<std::string> MailApp::save_attachment(const base::Uuid& message, std::size_t index) {
  // An admitted save still waiting, or its completion not yet taken, counts as a save running.
  const OtherSave other = desk_.save_in_hand() ? OtherSave::Waiting : OtherSave::None;
  std::optional<std::string> refused = attachment_saver_.start(state_, message, index, other);
  if (!refused) needs_relayout_ = true;
  return refused;
}

void MailApp::attach_file() {
  attachment_attacher_.open(state_);
  needs_relayout_ = true;
}

void MailApp::take_attachment_picker_answers() {
  if (auto finished = attachment_saver_.poll(state_, file_writer_)) {
    desk_.save_finished(*finished);
    needs_relayout_ = true;
  }
  const BlobStoreSource blobs = [this] { return blob_store(); };
  if (attachment_attacher_.poll(state_, blobs, attachment_sink())) needs_relayout_ = true;
}

AddToComposer MailApp::attachment_sink() {
  // A file picked after the composer closed has nowhere to go.
  if (!composer_.is_open()) return {};
  return [this](const DraftAttachment& attachment) { return composer_.add_attachment(attachment); };
}

bool MailApp::attachment_picker_open() const {
  return attachment_saver_.picker_open() || attachment_attacher_.picker_open();
}

}  // namespace mail::app
