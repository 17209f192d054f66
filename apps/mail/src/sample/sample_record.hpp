#pragma once
// The compact form the built-in sample messages are written in, and the fixed clock they are
// dated against, so that the sample looks the same on every start.
#include <cstdint>
#include <string>
#include <vector>

#include "records/folder_role.hpp"
#include "records/message.hpp"

namespace mail::sample {

// 2026-06-30 14:05 UTC, in minutes since the Unix epoch.
inline constexpr std::int64_t kSampleClock = 29'713'805;

struct SampleRecord {
  Contact from = {};
  std::vector<Contact> to = {};
  std::vector<MailAttachment> attachments = {};
  std::string subject = {};
  std::string body = {};
  std::int64_t age = 0;  // minutes before the sample clock
  bool read = false;
  bool starred = false;
  FolderRole folder = FolderRole::Inbox;
};

// A message with a fresh random id, dated `age` minutes before the sample clock, with no
// Message-ID, reply link, Cc, labels or HTML body.
MailMessage sample_message(SampleRecord record);

}  // namespace mail::sample
