/*
 * Expands a SampleRecord into a MailMessage with a fresh random id, dated age minutes before
 * kSampleClock.
 */
#include "sample/sample_record.hpp"

namespace mail::sample {

MailMessage sample_message(SampleRecord record) {
  MailMessage message;
  // The id is random, so the same record gets a new id on every build.
  message.id = base::Uuid::new_v4();
  message.from = std::move(record.from);
  message.to = std::move(record.to);
  message.attachments = std::move(record.attachments);
  message.subject = std::move(record.subject);
  message.text_body = std::move(record.body);
  message.date = kSampleClock - record.age;
  message.read = record.read;
  message.starred = record.starred;
  message.folder = record.folder;
  return message;
}

}  // namespace mail::sample
