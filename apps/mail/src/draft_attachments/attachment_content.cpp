/*
 * Brings attachment bytes into the blob store and back out, checking them each way.
 * stage_attachment reads a picked file through its descriptor and hands the bytes to
 * retain_attachment_content. That function stores them, reads them back and builds the
 * DraftAttachment whose content id is the store key behind kAttachmentContentIdPrefix.
 * load_attachment_content reverses this: it checks the metadata, strips the prefix to get the key,
 * and accepts the stored bytes only when their size and key match. Every path answers an error
 * text instead of throwing.
 */
#include "draft_attachments/attachment_content.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/unique_fd.hpp"
#include "draft_attachments/attachment_rules.hpp"
#include "mime_types/mime_for_filename.hpp"

namespace mail {
namespace {

// One text for every size refusal, whether it is found by fstat, after reading or in retain.
constexpr const char* kTooLarge = "attachments are limited to 32 MiB";

std::string system_error_text(int error) {
  return std::strerror(error);
}

}  // namespace

std::expected<DraftAttachment, std::string> stage_attachment(const zelk_doc::BlobStore& store,
                                                             int fd,
                                                             std::string_view display_name) {
  // From here the descriptor belongs to the UniqueFd, so every early return below closes it.
  base::UniqueFd file(fd);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    return std::unexpected(
        fmt::format("could not inspect selected file: {}", system_error_text(errno)));
  }
  if (!S_ISREG(info.st_mode)) return std::unexpected("the selected item is not a regular file");
  // The size from fstat is only a first check; the read loop enforces the limit again because the
  // file can change.
  if (static_cast<std::uint64_t>(info.st_size) > kMaxAttachmentBytes) {
    return std::unexpected(kTooLarge);
  }
  // One byte more than the limit tells a file that grew since fstat.
  const std::size_t wanted = kMaxAttachmentBytes + 1;
  std::string bytes;
  // st_size is known to be at most 32 MiB here, so the reservation is bounded.
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  // The loop reads at most 32 MiB + 1 bytes. For example, a file that grew from 1 MiB to 40 MiB
  // after fstat stops at 33,554,433 bytes, and the check after the loop refuses it.
  while (bytes.size() < wanted) {
    const std::size_t chunk = std::min(sizeof buffer, wanted - bytes.size());
    const ssize_t n = ::read(file.get(), buffer, chunk);
    if (n < 0) {
      // A read interrupted by a signal is retried instead of being reported as a failure.
      if (errno == EINTR) continue;
      return std::unexpected(
          fmt::format("could not read selected file: {}", system_error_text(errno)));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  // The file is closed before the store work starts, so the descriptor is not held during put and
  // verification.
  file.reset();
  if (bytes.size() > kMaxAttachmentBytes) return std::unexpected(kTooLarge);
  return retain_attachment_content(store, bytes, display_name);
}

std::expected<DraftAttachment, std::string> retain_attachment_content(
    const zelk_doc::BlobStore& store, std::string_view bytes, std::string_view display_name) {
  // The check is repeated because this function is also called directly with bytes that did not
  // come through stage_attachment.
  if (bytes.size() > kMaxAttachmentBytes) return std::unexpected(kTooLarge);
  auto key = store.put(bytes);
  if (!key) return std::unexpected("could not retain attachment content for this draft");
  auto stored = store.get(*key, kMaxAttachmentBytes);
  // The content counts as retained only if the store hands back exactly the same bytes and the key
  // verifies against them.
  if (!stored || *stored != bytes || !zelk_doc::BlobStore::verify(*key, bytes)) {
    return std::unexpected("attachment content failed integrity verification");
  }
  DraftAttachment out;
  out.content_id = attachment_content_id(*key);
  out.filename = sanitize_attachment_name(display_name);
  // The MIME type is derived from the cleaned file name, not from the raw one, and then normalized
  // so it fits a Content-Type header.
  out.mime = normalize_mime(mime_types::mime_for_filename(out.filename));
  out.size = bytes.size();
  return out;
}

std::expected<std::string, std::string> load_attachment_content(const zelk_doc::BlobStore& store,
                                                                const DraftAttachment& attachment) {
  if (!is_valid_attachment(attachment)) {
    // The name goes into a status line: never let control characters from a stored draft in.
    return std::unexpected(fmt::format("attachment {} has invalid metadata",
                                       sanitize_attachment_name(attachment.filename)));
  }
  // Past is_valid_attachment, the stored name is known to hold no control characters, so it goes
  // into the messages unsanitized.
  const std::string& name = attachment.filename;
  const std::string_view id = attachment.content_id;
  if (!id.starts_with(kAttachmentContentIdPrefix)) {
    return std::unexpected(fmt::format("attachment {} has invalid content identity", name));
  }
  const std::string_view key = id.substr(kAttachmentContentIdPrefix.size());
  auto bytes = store.get(key, kMaxAttachmentBytes);
  if (!bytes) {
    return std::unexpected(fmt::format("attachment {} is not available on this device yet", name));
  }
  // Besides verifying the key, the size must equal the recorded size, so a draft whose metadata
  // disagrees with its content is refused.
  if (bytes->size() > kMaxAttachmentBytes || bytes->size() != attachment.size ||
      !zelk_doc::BlobStore::verify(key, *bytes)) {
    return std::unexpected(fmt::format("attachment {} failed integrity validation", name));
  }
  return std::move(*bytes);
}

}  // namespace mail
