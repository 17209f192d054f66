/*
 * Runs the attach-file picker and turns its answer into a status line. open starts at most one
 * picker; poll, called repeatedly, stays quiet until the picker answers, then clears it and, for a
 * chosen file, stages it through the blob store and hands it to the composer's add function.
 */
#include "app/attachments/attachment_attach.hpp"

#include <fmt/format.h>

#include "draft_attachments/attachment_content.hpp"

namespace mail::app {
namespace {

StatusLine staged_status(zelk_ui::portal::OpenedFile file, const BlobStoreSource& blobs,
                         const AddToComposer& add) {
  // Checked first so that a closed composer never causes the blob store to be asked or a file to
  // be staged.
  if (!add) return "Attachment selection cancelled because the composer was closed";
  // Read before the file is moved into staging, which consumes it.
  const std::string name = file.display_name();
  auto store = blobs();
  if (!store)
    return StatusLine::failure(fmt::format("Couldn’t attach {}: {}", name, store.error()));
  auto staged = stage_attachment(*store, std::move(file).into_file(), name);
  if (!staged) {
    return StatusLine::failure(fmt::format("Couldn’t attach {}: {}", name, staged.error()));
  }
  if (auto added = add(*staged); !added) {
    return StatusLine::failure(fmt::format("Couldn’t attach {}: {}", name, added.error()));
  }
  // The success text takes the name from the staged attachment rather than from the picker.
  return fmt::format("Attached {}", staged->filename);
}

}  // namespace

void AttachmentAttacher::open(const SharedMailState& state) {
  if (picker_) {
    state.write([](MailState& s) { s.status = "Attachment picker is already open"; });
    return;
  }
  picker_ = zelk_ui::portal::PickRequest::open("Attach file", "Attach")
                .thread_name("mail-portal-stage-attachment")
                .filter(zelk_ui::portal::FileFilter::all_files())
                .send_open_file();
  state.write([](MailState& s) { s.status = "Choose a file to attach"; });
}

bool AttachmentAttacher::poll(const SharedMailState& state, const BlobStoreSource& blobs,
                              const AddToComposer& add) {
  if (!picker_) return false;
  std::optional<zelk_ui::portal::PickAnswer<zelk_ui::portal::OpenedFile>> answer;
  const base::TryRecv got = picker_->poll(answer);
  if (got == base::TryRecv::empty) return false;
  // Cleared as soon as any answer or disconnection arrives, so open can start a new picker even if
  // staging then fails.
  picker_.reset();
  StatusLine status;
  if (got == base::TryRecv::disconnected || !answer) {
    status = StatusLine::failure("Attachment picker disconnected before selecting a file");
  } else if (std::holds_alternative<zelk_ui::portal::PickCancelled>(*answer)) {
    status = "Attachment selection cancelled";
  } else if (const auto* failure = std::get_if<zelk_ui::portal::PickFailed>(&*answer)) {
    status =
        StatusLine::failure(fmt::format("Couldn’t open attachment picker: {}", failure->message));
  } else {
    status = staged_status(std::move(std::get<zelk_ui::portal::OpenedFile>(*answer)), blobs, add);
  }
  state.write([&](MailState& s) { s.status = std::move(status); });
  return true;
}

}  // namespace mail::app
