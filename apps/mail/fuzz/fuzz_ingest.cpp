// Arbitrary bytes into ingestion: every input gives no message or a sound one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.hpp"
#include "ingest/parse_message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const auto message = mail::ingest::parse_fetched_message(raw, mail::FolderRole::Inbox, false,
                                                           false, std::nullopt, 0);
  if (!message) return 0;
  const bool sound = base::utf8::is_valid(message->subject) &&
                     base::utf8::is_valid(message->text_body) &&
                     base::utf8::is_valid(message->from.address) && !message->subject.empty() &&
                     (message->html_body ? base::utf8::is_valid(*message->html_body) : true);
  if (!sound) std::abort();
  for (const auto& attachment : message->attachments) {
    if (attachment.size != attachment.content.size() || !base::utf8::is_valid(attachment.filename))
      std::abort();
  }
  return 0;
}
