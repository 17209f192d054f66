#pragma once
// Ingestion: a raw RFC 5322 message becomes a MailMessage. Pure functions over bytes, callable
// from any thread; nothing a message contains can make them fail other than by giving no message.
#include <cstdint>
#include <optional>
#include <string_view>

#include "records/folder_role.hpp"
#include "records/message.hpp"

namespace mail::ingest {

// Absent when the bytes are not a message at all. The message is unread and unstarred, dated
// `date` (minutes) and filed under `folder`. Its id comes from the Message-ID when there is a
// usable one, else from the raw bytes, so the same bytes always give the same id.
std::optional<MailMessage> parse_message(std::string_view raw, std::int64_t date,
                                         FolderRole folder);

// The form the engine uses for a fetched message: the date is the server's INTERNALDATE when
// given, else the Date header, else `fallback_date`; read and starred are the server's flags.
std::optional<MailMessage> parse_fetched_message(std::string_view raw, FolderRole folder, bool read,
                                                 bool starred,
                                                 std::optional<std::int64_t> internal_date,
                                                 std::int64_t fallback_date);

// What stands for a fetched message whose bytes give no message (a zero-byte message): a row
// from the unknown sender marked incomplete, so that it is not silently left out. `key` sets it
// apart from other such messages and gives it the same id at every refresh.
MailMessage unreadable_message(std::string_view key, FolderRole folder, bool read, bool starred,
                               std::int64_t date);

}  // namespace mail::ingest
