// Draft fields from anywhere (actions, remote senders) must never add a header field: whatever
// the builder accepts has only the fields it writes itself.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "doc/blob_store.hpp"
#include "outgoing/outgoing_message.hpp"
#include "outgoing/recipients.hpp"

namespace {

// One blob store per process, opened once in a fresh directory that mkdtemp makes under /tmp and
// shared by every run for build_outgoing_message.
const zelk_doc::BlobStore& store() {
  static const zelk_doc::BlobStore instance = [] {
    char pattern[] = "/tmp/fuzz-outgoing-XXXXXX";
    return *zelk_doc::BlobStore::open(std::filesystem::path(::mkdtemp(pattern)));
  }();
  return instance;
}

// Field names the builder writes, in the message header and in part headers.
bool is_expected_field(std::string_view line) {
  // Matching is by prefix with the colon included, so "Cc:" accepts "Cc: b@y" but not "Ccx: b@y".
  static constexpr std::array<std::string_view, 10> kNames = {"From:",
                                                              "Subject:",
                                                              "Date:",
                                                              "Message-Id:",
                                                              "To:",
                                                              "Cc:",
                                                              "MIME-Version:",
                                                              "Content-Type:",
                                                              "Content-Transfer-Encoding:",
                                                              "Content-Disposition:"};
  for (const auto name : kNames) {
    if (line.starts_with(name)) return true;
  }
  return false;
}

// Walks the header block line by line up to the first blank line. A folded line starting with a
// space or tab continues the previous field, and any other line must start with a known name. A
// message with no blank line aborts.
void check_message_header(std::string_view message) {
  const std::size_t end = message.find("\r\n\r\n");
  if (end == std::string_view::npos) std::abort();
  std::size_t start = 0;
  while (start < end) {
    const std::size_t stop = message.find("\r\n", start);
    const std::string_view line = message.substr(start, stop - start);
    const bool continuation = line.starts_with(' ') || line.starts_with('\t');
    if (!continuation && !is_expected_field(line)) std::abort();
    // The last header line's CRLF starts at end, so start then passes end and the loop stops
    // before the blank line.
    start = stop + 2;
  }
}

}  // namespace

// Input: sender name, sender address, to, cc, bcc and subject, separated by NUL bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::array<std::string, 6> fields;
  // Cuts six NUL-separated fields in turn, and what follows the sixth NUL becomes the body. When
  // NULs run out the rest are empty: "A\0a@x\0b@y" gives name A, address a@x, to b@y, and an empty
  // cc, bcc, subject and body.
  for (auto& field : fields) {
    const std::size_t cut = input.find('\0');
    field = std::string(input.substr(0, cut));
    input = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  }
  (void)mail::outgoing::parse_recipients(fields[2]);
  mail::DraftData draft;
  draft.to = fields[2];
  draft.cc = fields[3];
  draft.bcc = fields[4];
  draft.subject = fields[5];
  draft.body = std::string(input);
  // Only a built message is checked, and a draft that the builder refuses ends the run quietly.
  const auto built = mail::outgoing::build_outgoing_message(
      store(), mail::Contact::make(fields[0], fields[1]), draft);
  if (built) check_message_header(*built);
  return 0;
}
