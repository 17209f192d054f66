#pragma once
// Mail states over small stores for the state tests, and readers of what a command left in the
// request queue and the document.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "doc/document_access.hpp"
#include "doc/message_flags.hpp"
#include "document/document.hpp"
#include "state/mail_state.hpp"
#include "store_fixture.hpp"

namespace state_fixture {

using store_fixture::id;
using store_fixture::Msg;

inline mail::StoredConfig account(std::string email) {
  mail::StoredConfig config;
  config.display_name = "Test";
  config.email = std::move(email);
  config.imap_host = "imap.example.test";
  config.smtp_host = "smtp.example.test";
  config.password = "pass-word";
  return config;
}

// One account with the address, or none for an empty address.
inline mail::AccountList accounts_for(const std::string& email) {
  mail::AccountList accounts;
  if (!email.empty()) accounts.entries.push_back(mail::AccountEntry::make(account(email)));
  return accounts;
}

inline mail::MailState state_of(std::initializer_list<Msg> messages,
                                const std::string& email = "me@example.test") {
  mail::AccountList accounts = accounts_for(email);
  mail::MailStore store{mail::current_account_config(accounts)};
  for (const Msg& m : messages) store.upsert(m.build());
  return mail::MailState(std::move(accounts), std::move(store), nullptr);
}

// An inbox of `n` messages, each its own conversation, one minute apart, with the clock just
// after the newest.
inline mail::MailState one_message_conversations(std::size_t n) {
  mail::AccountList accounts = accounts_for("me@example.test");
  mail::MailStore store{mail::current_account_config(accounts)};
  for (std::size_t i = 0; i < n; ++i) {
    mail::MailMessage m;
    m.id = base::Uuid::new_v4();
    m.from = mail::Contact::make("Sender " + std::to_string(i), "s@example.test");
    m.subject = "Message " + std::to_string(i);
    m.text_body = "Body " + std::to_string(i);
    m.date = 1'000'000 + static_cast<std::int64_t>(i);
    store.upsert(std::move(m));
  }
  mail::MailState state(std::move(accounts), std::move(store), nullptr);
  state.now_minutes = 1'000'000 + static_cast<std::int64_t>(n);
  return state;
}

inline std::vector<const mail::EngineCommand*> engine_commands(const mail::MailState& state) {
  std::vector<const mail::EngineCommand*> out;
  for (const mail::AppRequest& request : state.requests) {
    if (const auto* engine = std::get_if<mail::AppRequest::Engine>(&request.value)) {
      out.push_back(&engine->command);
    }
  }
  return out;
}

inline std::vector<mail::CommandKind> engine_kinds(const mail::MailState& state) {
  std::vector<mail::CommandKind> out;
  for (const mail::EngineCommand* command : engine_commands(state)) out.push_back(command->kind());
  return out;
}

// The message an engine command carries (none for Connect, Refresh, Send, sign-in).
inline std::optional<mail::MailMessage> command_message(const mail::EngineCommand& command) {
  return std::visit(
      [](const auto& c) -> std::optional<mail::MailMessage> {
        if constexpr (requires { c.message; }) {
          return c.message;
        } else {
          return std::nullopt;
        }
      },
      command.value);
}

// Files the message in `folder` but marks it not present, as the document holds a message it
// once dropped: an action touches it only when the state marked it present before dispatching.
inline void file_as_absent(zelk_document::Document& doc, const base::Uuid& message,
                           mail::FolderRole folder) {
  const std::string text = message.to_string();
  mail::doc::set_message_folder(doc, text, folder);
  const auto entry = mail::doc::ensure_map(doc, mail::doc::messages_map(doc), text);
  mail::doc::put_if_changed(doc, entry, "present", false);
}

// The value a MailAction left in the document for a message.
enum class DocValue { Read, Unread, Starred, Folder, Purged };

inline bool document_shows(const zelk_document::Document& doc, const base::Uuid& message,
                           DocValue value, mail::FolderRole folder = mail::FolderRole::Inbox) {
  const std::string text = message.to_string();
  switch (value) {
    case DocValue::Read:
      return mail::doc::message_read(doc, text) == true;
    case DocValue::Unread:
      return mail::doc::message_read(doc, text) == false;
    case DocValue::Starred:
      return mail::doc::message_starred(doc, text) == true;
    case DocValue::Folder:
      return mail::doc::message_folder(doc, text) == folder;
    case DocValue::Purged:
      return !mail::doc::is_message_present(doc, text);
  }
  return false;
}

inline std::vector<base::Uuid> row_ids(const std::vector<mail::MessageRow>& rows) {
  std::vector<base::Uuid> out;
  for (const mail::MessageRow& row : rows) out.push_back(row.id);
  return out;
}

}  // namespace state_fixture
