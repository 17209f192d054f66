#pragma once
// The IMAP operations of the live engine, one per engine command and the copy of a sent message.
// Each opens its own session, does its work and logs out; every failure comes back as its kind and
// a text fit for the user. Called on the engine thread; blocking, bounded by the limits.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "imap/imap_limits.hpp"
#include "imap/imap_session.hpp"
#include "records/folder_role.hpp"
#include "records/message.hpp"

namespace mail::imap {

// The server's mailbox names, in the server's order.
MailResult<std::vector<std::string>> list_server_folders(const StoredConfig& account,
                                                         const MailCredential& credential,
                                                         const zelk_net::TlsConfig& tls,
                                                         const ImapLimits& limits = {});

// The newest (highest-UID) 50 messages of the role's mailbox, as parsed from their raw bytes;
// the server's \Seen flags stay as they were.
MailResult<std::vector<MailMessage>> sync_folder(const StoredConfig& account,
                                                 const MailCredential& credential, FolderRole role,
                                                 const zelk_net::TlsConfig& tls,
                                                 const ImapLimits& limits = {});

// Each change below marks its failure unanswered when the connection broke or timed out after
// the command that makes the change had gone out.

// Sets \Seen and \Flagged on the server copy to the record's read and starred values.
MailResult<void> push_message_flags(const StoredConfig& account, const MailCredential& credential,
                                    const MailMessage& message, const zelk_net::TlsConfig& tls,
                                    const ImapLimits& limits = {});

// Moves the server copy from the record's folder to the target role's mailbox; succeeds without
// a command when it is no longer in the folder but already in the target.
MailResult<void> move_message(const StoredConfig& account, const MailCredential& credential,
                              const MailMessage& message, FolderRole target,
                              const zelk_net::TlsConfig& tls, const ImapLimits& limits = {});

// Whether a change is tried again after a try whose command went out without an answer coming
// back (a failure marked unanswered): the server may already have made it.
enum class EarlierTry : std::uint8_t { None, Unanswered };

// Deletes the server copy for good, expunging that one UID only. After an unanswered try, a
// message no longer in its folder is the one that try deleted: done.
MailResult<void> purge_message(const StoredConfig& account, const MailCredential& credential,
                               const MailMessage& message, const zelk_net::TlsConfig& tls,
                               const ImapLimits& limits = {},
                               EarlierTry earlier = EarlierTry::None);

// Files a delivered message in the Sent role's mailbox, marked \Seen, as the bytes given. An
// account whose server has no such mailbox is a failure of its own. An APPEND whose answer was
// lost succeeds when the mailbox is found to hold the copy under its `message_id` after all.
MailResult<void> save_sent_copy(const StoredConfig& account, const MailCredential& credential,
                                std::string_view message, std::string_view message_id,
                                const zelk_net::TlsConfig& tls, const ImapLimits& limits = {});

// The steps of the operations above inside an open session, so that the same code reads a
// server's answers whatever the stream is.
MailResult<std::vector<std::string>> list_mailboxes(ImapSession& session);
// Selects the role's mailbox and fetches its newest messages; `fallback_minutes` dates a
// message without an internal date.
MailResult<std::vector<MailMessage>> fetch_newest_messages(ImapSession& session, FolderRole role,
                                                           std::int64_t fallback_minutes);

// The UID of the message in the selected mailbox: the highest UID whose own Message-ID header
// equals the record's exactly; none when no message there has it.
MailResult<std::optional<std::uint32_t>> locate_message_uid(ImapSession& session,
                                                            const MailMessage& message);
// The same, failing with "message not found on the server" when there is none.
MailResult<std::uint32_t> find_message_uid(ImapSession& session, const MailMessage& message);

}  // namespace mail::imap
