#pragma once
// Saving an attachment of a loaded message to a file the user chooses: the checks before the
// picker opens, the picker on its own thread, and the write on the background writer when its
// answer arrives (both polled by the frame pump, never waited for). At most one save at a time.
// UI thread only.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/attachments/save_destination.hpp"
#include "base/file_writer.hpp"
#include "base/uuid.hpp"
#include "records/message.hpp"
#include "state/mail_state.hpp"
#include "ui/services/file_portal.hpp"

namespace mail::app {

inline constexpr std::string_view kSaveInProgress =
    "another attachment save is already in progress";

// The name offered in the picker: the last part of the file name after "/" or "\", trimmed,
// without control characters, at most 240 bytes of UTF-8; "attachment" when nothing usable is
// left.
std::string suggested_attachment_name(std::string_view filename);

// The attachment as it may be saved, or why not: not loaded, not downloaded, too large, or a
// size that no longer matches its content.
std::expected<MailAttachment, std::string> attachment_to_save(const MailState& state,
                                                              const base::Uuid& message,
                                                              std::size_t index);

// "mail.attachment:{message id}:{index}".
std::string attachment_resource_address(const base::Uuid& message, std::size_t index);

struct SaveDone {
  std::string text;
};
struct SaveFailed {
  std::string text;
};
struct SaveCancelled {};
using SaveOutcome = std::variant<SaveDone, SaveFailed, SaveCancelled>;

struct FinishedSave {
  SaveOutcome outcome;
  std::optional<std::string> resource;  // the saved attachment's resource address
};

// Whether something outside the saver (an admitted save operation, an untaken completion) is
// already saving.
enum class OtherSave : std::uint8_t { None, Waiting };

class AttachmentSaver {
 public:
  // Checks the attachment, keeps a copy and opens the save picker; the status line asks where to
  // save. An error text (and nothing opened) otherwise.
  std::optional<std::string> start(const SharedMailState& state, const base::Uuid& message,
                                   std::size_t index, OtherSave other = OtherSave::None);

  // How the save ended once it has: the picker's answer without a path, or the outcome of the
  // write `writer` was given for the path; the status line says how it went. None while the
  // user is still choosing, while the file is being written, or when no save is running.
  std::optional<FinishedSave> poll(const SharedMailState& state, base::FileWriter& writer,
                                   const AfterDestinationCheck& after_check = {});

  // Drops the open picker and the pending save; a later answer of that picker is never read. A
  // write already handed over still finishes; its outcome is not shown.
  void cancel() {
    picker_.reset();
    pending_.reset();
    writing_.reset();
  }

  bool picker_open() const { return picker_.has_value(); }
  bool busy() const { return picker_.has_value() || pending_.has_value() || writing_.has_value(); }

 private:
  struct Pending {
    MailAttachment attachment;
    base::Uuid message;
    std::size_t index = 0;
  };
  struct Writing {
    Pending save;
    std::filesystem::path path;
    base::Receiver<base::FileWriter::Outcome> outcome;
  };
  std::optional<FinishedSave> finish(const SharedMailState& state, SaveOutcome outcome,
                                     const std::optional<Pending>& pending);

  std::optional<Pending> pending_;
  std::optional<zelk_ui::portal::PortalRequest<std::filesystem::path>> picker_;
  std::optional<Writing> writing_;
};

}  // namespace mail::app
