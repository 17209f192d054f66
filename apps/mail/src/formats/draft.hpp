#pragma once
// A draft as it travels inside a SaveDraft action and rests in the local document. Attachments
// carry only a reference into the blob store, never their bytes.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace mail {

struct DraftAttachment {
  std::string content_id;  // "mail-attachment:blake3:" + blob store key
  std::string filename;
  std::string mime;
  std::uint64_t size = 0;  // declared byte count of the content

  bool operator==(const DraftAttachment&) const = default;
};

struct DraftData {
  // The three address fields hold recipient lists as the user typed them.
  std::string to;
  std::string cc;
  std::string bcc;
  std::string subject;
  std::string body;
  std::optional<std::string> html_body;
  std::optional<std::string> calendar_ics;  // an iCalendar payload
  std::vector<DraftAttachment> attachments;
  // A reply's place in its conversation: the parent's Message-ID and the References chain that
  // ends with it, identifiers without angle brackets. Empty for anything but a reply.
  std::optional<std::string> in_reply_to;
  std::vector<std::string> references;

  bool operator==(const DraftData&) const = default;
};

}  // namespace mail

template <>
struct base::json::Codec<mail::DraftAttachment> {
  static Value write(const mail::DraftAttachment& attachment);
  static std::expected<mail::DraftAttachment, std::string> read(const Value& v);
};

template <>
struct base::json::Codec<mail::DraftData> {
  static Value write(const mail::DraftData& draft);
  static std::expected<mail::DraftData, std::string> read(const Value& v);
};
