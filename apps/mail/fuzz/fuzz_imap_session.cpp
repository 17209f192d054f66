// Server bytes through the IMAP session layer: greeting and login, LIST, the refresh's SELECT,
// UID SEARCH and UID FETCH with literals, and the Message-ID lookup, all over an in-memory
// stream that hands the input out in small reads, with the session's memory and byte bounds on.
// Whatever the server says, the session ends with a value: no crash, leak or endless loop.
#include <libetpan/libetpan.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "imap/imap_operations.hpp"
#include "imap/imap_session.hpp"
#include "mail_connection/mail_credential.hpp"

namespace {

struct MemoryServer {
  std::string_view rest;
};

MemoryServer* server(mailstream_low* low) {
  return static_cast<MemoryServer*>(low->data);
}

// Short reads, as a network gives them, so that every parser state meets a read boundary.
ssize_t memory_read(mailstream_low* low, void* buffer, size_t count) {
  MemoryServer* s = server(low);
  const std::size_t n = std::min({count, s->rest.size(), std::size_t{61}});
  std::memcpy(buffer, s->rest.data(), n);
  s->rest.remove_prefix(n);
  return static_cast<ssize_t>(n);
}

ssize_t memory_write(mailstream_low*, const void*, size_t count) {
  return static_cast<ssize_t>(count);
}

int memory_close(mailstream_low*) {
  return 0;
}

int memory_get_fd(mailstream_low*) {
  return -1;
}

void memory_free(mailstream_low* low) {
  delete server(low);
  std::free(low);  // allocated by mailstream_low_new
}

void memory_cancel(mailstream_low*) {}

struct mailstream_cancel* memory_get_cancel(mailstream_low*) {
  return nullptr;
}

carray* memory_certificate_chain(mailstream_low*) {
  return nullptr;
}

int memory_no_idle(mailstream_low*) {
  return -1;
}

mailstream_low_driver memory_driver = {
    memory_read,    memory_write,   memory_close,      memory_get_fd,
    memory_free,    memory_cancel,  memory_get_cancel, memory_certificate_chain,
    memory_no_idle, memory_no_idle, memory_no_idle,
};

}  // namespace

// libetpan 1.9.4 leaks what its parser was building when a server's answer turns out malformed:
// the section of a BODY[...] item, the string of a literal or quoted item inside a list, and a
// greeting that refuses the connection. These are the parser's own objects, never handed to us,
// so nothing on our side can free them; they are named by their allocation (the only frame the
// fast unwinder sees in libetpan) so that every other leak still fails the run.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:mailimap_section_spec_new\n"
         "leak:mailimap_section_msgtext_new\n"
         "leak:mailimap_section_part_new\n"
         "leak:mmap_string_sized_new\n"
         "leak:mailimap_greeting_new\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace imap = mail::imap;
  mailstream_low* low = mailstream_low_new(
      new MemoryServer{std::string_view(reinterpret_cast<const char*>(data), size)},
      &memory_driver);
  mailstream* stream = mailstream_new(low, 8192);
  if (stream == nullptr) std::abort();

  // The shipped bounds, scaled down so that inputs a fuzzer makes can reach each of them.
  imap::ImapLimits limits;
  limits.max_received_bytes = 256 * 1024;
  limits.max_command_bytes = 16 * 1024;
  limits.max_untagged_responses = 200;
  limits.max_search_results = 400;
  limits.max_response_items = 2000;

  const mail::MailCredential credential{mail::MailCredential::Password{"alice", "secret"}};
  auto session = imap::start_imap_session(stream, credential, limits);
  if (!session) return 0;
  (void)imap::list_mailboxes(*session);
  (void)imap::fetch_newest_messages(*session, mail::FolderRole::Inbox, 0);
  mail::MailMessage message;
  message.message_id = "one@a.test";
  (void)imap::find_message_uid(*session, message);
  session->logout();
  return 0;
}
