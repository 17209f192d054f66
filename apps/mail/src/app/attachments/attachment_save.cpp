/*
 * Checks and saves one attachment of a loaded message in two asynchronous steps, both advanced by
 * poll: the save picker, then the background write. start validates and copies the attachment into
 * pending_ and opens the picker; a chosen path moves pending_ into writing_ and hands the bytes to
 * the writer. finish writes the status line and reports the outcome with the resource address.
 */
#include "app/attachments/attachment_save.hpp"

#include <fmt/format.h>

#include <memory>

#include "base/unicode.hpp"
#include "base/utf8.hpp"

namespace mail::app {
namespace {

constexpr std::size_t kSuggestedNameBytes = 240;

bool is_control(char32_t c) {
  // C0 controls below 0x20 and the range from DEL through the C1 controls.
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

std::string suggested_attachment_name(std::string_view filename) {
  const std::size_t slash = filename.find_last_of("/\\");
  if (slash != std::string_view::npos) filename.remove_prefix(slash + 1);
  const std::string valid = base::utf8::repair(filename);
  std::string out;
  // The repaired text is trimmed and decoded; characters are re-encoded one by one so that the
  // byte cap below never cuts a character in half.
  for (const char32_t c : base::utf8::decode(base::unicode::trim(valid))) {
    if (is_control(c)) continue;
    std::string encoded;
    base::utf8::append(encoded, c);
    // With 239 bytes kept, a 3-byte character would reach 242 and ends the name there; later
    // characters are dropped even if shorter.
    if (out.size() + encoded.size() > kSuggestedNameBytes) break;
    out += encoded;
  }
  // A name of only "." or ".." would name a folder, so the fixed name is offered instead.
  if (out.empty() || out == "." || out == "..") return "attachment";
  return out;
}

std::expected<MailAttachment, std::string> attachment_to_save(const MailState& state,
                                                              const base::Uuid& message,
                                                              std::size_t index) {
  const MailMessage* m = state.store().get(message);
  if (m == nullptr || index >= m->attachments.size()) {
    return std::unexpected(std::string("attachment is no longer loaded"));
  }
  const MailAttachment& a = m->attachments[index];
  if (!a.downloaded || a.content.empty()) {
    return std::unexpected(std::string("attachment content is not downloaded yet"));
  }
  if (a.content.size() > kSaveLimitBytes) {
    return std::unexpected(
        fmt::format("{} is too large to save here; open it in Files instead", a.filename));
  }
  if (a.size != a.content.size()) {
    return std::unexpected(
        std::string("attachment metadata no longer matches its downloaded content"));
  }
  return a;
}

std::string attachment_resource_address(const base::Uuid& message, std::size_t index) {
  return fmt::format("mail.attachment:{}:{}", message.to_string(), index);
}

std::optional<std::string> AttachmentSaver::start(const SharedMailState& state,
                                                  const base::Uuid& message, std::size_t index,
                                                  OtherSave other) {
  // An admitted save waiting outside the saver counts like its own picker, pending copy or write.
  if (busy() || other == OtherSave::Waiting) return std::string(kSaveInProgress);
  auto attachment =
      state.read([&](const MailState& s) { return attachment_to_save(s, message, index); });
  if (!attachment) return std::move(attachment.error());
  const std::string suggested = suggested_attachment_name(attachment->filename);
  // Pending is stored before the picker opens so the answer can be matched with this copy of the
  // attachment.
  pending_ = Pending{std::move(*attachment), message, index};
  picker_ = zelk_ui::portal::PickRequest::save("Save attachment", "Save", suggested)
                .thread_name("mail-portal-save-attachment")
                .filter(zelk_ui::portal::FileFilter::all_files())
                .send();
  state.write([](MailState& s) { s.status = "Choose where to save the attachment"; });
  return std::nullopt;
}

std::optional<FinishedSave> AttachmentSaver::poll(const SharedMailState& state,
                                                  base::FileWriter& writer,
                                                  const AfterDestinationCheck& after_check) {
  if (writing_) {
    std::optional<base::FileWriter::Outcome> written;
    if (writing_->outcome.try_recv(written) == base::TryRecv::empty) return std::nullopt;
    Writing done = std::move(*std::exchange(writing_, std::nullopt));
    const MailAttachment& a = done.save.attachment;
    SaveOutcome outcome = SaveDone{fmt::format("Saved {} to {}", a.filename, done.path.string())};
    // A non-empty receive that left nothing means the writer ended without an outcome.
    if (!written) {
      outcome = SaveFailed{fmt::format("Couldn’t save {}: {}", a.filename, "the writer stopped")};
    } else if (!*written) {
      outcome = SaveFailed{fmt::format("Couldn’t save {}: {}", a.filename, written->error())};
    }
    return finish(state, std::move(outcome), done.save);
  }
  if (!picker_) return std::nullopt;
  std::optional<zelk_ui::portal::PickAnswer<std::filesystem::path>> answer;
  const base::TryRecv got = picker_->poll(answer);
  if (got == base::TryRecv::empty) return std::nullopt;
  picker_.reset();
  // Pending is taken out here in every case, so after this answer busy() is false unless a write
  // starts.
  std::optional<Pending> pending = std::exchange(pending_, std::nullopt);

  SaveOutcome outcome = SaveCancelled{};
  if (got == base::TryRecv::disconnected || !answer) {
    outcome = SaveFailed{"Attachment save picker stopped unexpectedly"};
  } else if (const auto* failure = std::get_if<zelk_ui::portal::PickFailed>(&*answer)) {
    outcome = SaveFailed{fmt::format("Attachment save unavailable: {}", failure->message)};
  } else if (const auto* path = std::get_if<std::filesystem::path>(&*answer)) {
    // With no pending save the chosen path is ignored and nothing is reported.
    if (!pending) return std::nullopt;
    // Up to 32 MiB with an fsync: written off the UI thread, the outcome taken by a later poll.
    auto content = std::make_shared<const std::string>(pending->attachment.content);
    auto written = writer.run(*path, [path = *path, content, after_check] {
      return write_save_destination(path, *content, after_check);
    });
    writing_ = Writing{std::move(*pending), *path, std::move(written)};
    return std::nullopt;
  }
  return finish(state, std::move(outcome), pending);
}

std::optional<FinishedSave> AttachmentSaver::finish(const SharedMailState& state,
                                                    SaveOutcome outcome,
                                                    const std::optional<Pending>& pending) {
  state.write([&](MailState& s) {
    if (std::holds_alternative<SaveCancelled>(outcome)) {
      s.status = "Attachment save cancelled";
    } else if (const auto* done = std::get_if<SaveDone>(&outcome)) {
      s.status = done->text;
    } else {
      s.status = StatusLine::failure(std::get<SaveFailed>(outcome).text);
    }
  });
  FinishedSave finished{std::move(outcome), std::nullopt};
  // Only a save that had a pending attachment reports a resource address; a picker answer arriving
  // without one reports none.
  if (pending) finished.resource = attachment_resource_address(pending->message, pending->index);
  return finished;
}

}  // namespace mail::app
