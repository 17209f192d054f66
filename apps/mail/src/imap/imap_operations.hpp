#pragma once
// The five IMAP operations of the live engine, one per engine command. Each opens its own
// session, does its work and logs out; every failure comes back as a text fit for the user.
// Called on the engine thread; blocking, bounded by the limits.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "imap/imap_limits.hpp"
#include "imap/imap_session.hpp"
#include "records/folder_role.hpp"
#include "records/message.hpp"

namespace mail::imap {

// The server's mailbox names, in the server's order.
std::expected<std::vector<std::string>, std::string> list_server_folders(
    const StoredConfig& account, const MailCredential& credential, const zelk_net::TlsConfig& tls,
    const ImapLimits& limits = {});

// The newest (highest-UID) 50 messages of the role's mailbox, as parsed from their raw bytes;
// the server's \Seen flags stay as they were.
std::expected<std::vector<MailMessage>, std::string> sync_folder(const StoredConfig& account,
                                                                 const MailCredential& credential,
                                                                 FolderRole role,
                                                                 const zelk_net::TlsConfig& tls,
                                                                 const ImapLimits& limits = {});

// Sets \Seen and \Flagged on the server copy to the record's read and starred values.
std::expected<void, std::string> push_message_flags(const StoredConfig& account,
                                                    const MailCredential& credential,
                                                    const MailMessage& message,
                                                    const zelk_net::TlsConfig& tls,
                                                    const ImapLimits& limits = {});

// Moves the server copy from the record's folder to the target role's mailbox.
std::expected<void, std::string> move_message(const StoredConfig& account,
                                              const MailCredential& credential,
                                              const MailMessage& message, FolderRole target,
                                              const zelk_net::TlsConfig& tls,
                                              const ImapLimits& limits = {});

// Deletes the server copy for good, expunging that one UID only.
std::expected<void, std::string> purge_message(const StoredConfig& account,
                                               const MailCredential& credential,
                                               const MailMessage& message,
                                               const zelk_net::TlsConfig& tls,
                                               const ImapLimits& limits = {});

// The steps of the operations above inside an open session, so that the same code reads a
// server's answers whatever the stream is.
std::expected<std::vector<std::string>, std::string> list_mailboxes(ImapSession& session);
// Selects the role's mailbox and fetches its newest messages; `fallback_minutes` dates a
// message without an internal date.
std::expected<std::vector<MailMessage>, std::string> fetch_newest_messages(
    ImapSession& session, FolderRole role, std::int64_t fallback_minutes);

// The UID of the message in the selected mailbox: the highest UID whose own Message-ID header
// equals the record's exactly.
std::expected<std::uint32_t, std::string> find_message_uid(ImapSession& session,
                                                           const MailMessage& message);

}  // namespace mail::imap
