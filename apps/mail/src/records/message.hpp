#pragma once
// The three plain records every part of the program works on: one loaded message, one mailbox
// address and one attachment. All are owned values; copying one copies every field.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/uuid.hpp"
#include "records/folder_role.hpp"

namespace mail {

// The sender address of a message that names no usable From address.
inline constexpr std::string_view kPlaceholderSender = "unknown@invalid";

struct Contact {
  std::optional<std::string> name;  // never present and empty
  std::string address;              // may be empty

  // An empty name (zero length, no trimming) gives an absent name.
  static Contact make(std::string_view name, std::string_view address);
  static Contact from_parts(std::string name, std::string address);
  static Contact from_address(std::string_view address);

  // The name when present and non-empty, else the address.
  std::string label() const;
  // "Name <address>" with a non-empty name, else the bare address.
  std::string display() const;

  bool operator==(const Contact&) const = default;
};

struct MailAttachment {
  std::string filename;
  std::string mime;     // from the file name, never from the part's own Content-Type
  std::string content;  // decoded bytes; empty when never downloaded
  std::uint64_t size = 0;
  bool downloaded = false;

  // A sample attachment: declared size, no content.
  static MailAttachment declared(std::string_view filename, std::string_view mime,
                                 std::uint64_t size);

  bool operator==(const MailAttachment&) const = default;
};

struct MailMessage {
  base::Uuid id;
  std::optional<std::string> message_id;
  std::optional<std::string> in_reply_to;
  Contact from;
  std::vector<Contact> to;
  std::vector<Contact> cc;
  std::string subject;
  std::string text_body;
  std::optional<std::string> html_body;
  std::vector<MailAttachment> attachments;
  std::int64_t date = 0;  // whole minutes since 1970-01-01 00:00 UTC
  bool read = false;
  bool starred = false;
  FolderRole folder = FolderRole::Inbox;
  std::vector<std::string> labels;
  // The client could not read all of it (no bytes, or parts nested too deep); the reader says so.
  bool incomplete = false;
  // Every identifier of the References header, oldest first, without angle brackets; a reply
  // carries them on (RFC 5322 3.6.4).
  std::vector<std::string> references;

  bool operator==(const MailMessage&) const = default;
};

}  // namespace mail
