/*
 * Builds small messages and stores for the store tests. Msg names the few fields a test sets,
 * build copies them onto a default MailMessage under id(n), and store_of upserts each, in list
 * order, into a store with a default config.
 */
#pragma once
// Small messages for store tests: ids are the number n in the last byte.
#include <optional>
#include <string>

#include "state/store.hpp"

namespace store_fixture {

// Only the last byte is set, and the store tests read it back to compare results as small numbers.
inline base::Uuid id(std::uint8_t n) {
  base::Uuid out;
  out.bytes[15] = n;
  return out;
}

struct Msg {
  std::uint8_t n;
  std::int64_t date = 0;
  mail::FolderRole folder = mail::FolderRole::Inbox;
  std::optional<std::string> message_id = std::nullopt;
  std::optional<std::string> in_reply_to = std::nullopt;
  std::string subject = "";
  bool starred = false;
  bool read = false;

  mail::MailMessage build() const {
    mail::MailMessage m;
    m.id = id(n);
    m.date = date;
    m.folder = folder;
    m.message_id = message_id;
    m.in_reply_to = in_reply_to;
    m.subject = subject;
    m.starred = starred;
    m.read = read;
    return m;
  }
};

inline mail::MailStore store_of(std::initializer_list<Msg> messages) {
  mail::MailStore store{mail::StoredConfig{}};
  for (const Msg& m : messages) store.upsert(m.build());
  return store;
}

}  // namespace store_fixture
