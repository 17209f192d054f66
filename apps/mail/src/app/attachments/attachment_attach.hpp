#pragma once
// Attaching a file to the message being composed: the open picker runs on its own thread, and
// when its answer arrives (polled by the frame pump) the chosen file is staged into the blob
// store and handed to the composer. At most one attach picker at a time. UI thread only.
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "doc/blob_store.hpp"
#include "formats/draft.hpp"
#include "state/mail_state.hpp"
#include "ui/services/file_portal.hpp"

namespace mail::app {

// The open composer's way of taking a staged attachment (its add_attachment); an empty function
// while the composer is closed.
using AddToComposer = std::function<std::expected<void, std::string>(const DraftAttachment&)>;
// Where staged content goes; asked only when a file is to be staged.
using BlobStoreSource = std::function<std::expected<zelk_doc::BlobStore, std::string>()>;

class AttachmentAttacher {
 public:
  // Opens the picker, or says that one is open already.
  void open(const SharedMailState& state);

  // Takes the picker's answer when one has arrived, stages the file and hands it to `add`; the
  // status line says how it went. True when an answer was taken.
  bool poll(const SharedMailState& state, const BlobStoreSource& blobs, const AddToComposer& add);

  bool picker_open() const { return picker_.has_value(); }

 private:
  std::optional<zelk_ui::portal::PortalRequest<zelk_ui::portal::OpenedFile>> picker_;
};

}  // namespace mail::app
