/*
 * Runs IMAP commands through libetpan and composes them into mail operations. These cover listing
 * folders, fetching a folder's newest messages, locating a message by its Message-ID, changing its
 * flags, moving it, filing a sent copy and purging it. Every command follows the same pattern:
 * session.begin starts its bounds, the libetpan call runs, and session.check turns the code into a
 * MailResult. Values built or returned by libetpan are held in CHandle owners. Public operations
 * that open their own session go connect, select, locate, change and log out, and they return
 * early without logging out on a failure. A change whose answer was lost is marked unanswered, and
 * move, append and purge each check whether such an earlier try already took effect.
 */
#include "imap/imap_operations.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include <fmt/format.h>

#include "base/c_handle.hpp"
#include "base/fatal.hpp"
#include "imap/mailbox_addressing.hpp"
#include "imap/message_id_match.hpp"
#include "imap/parse_pool.hpp"
#include "ingest/identifiers.hpp"

namespace mail::imap {
namespace {

// The number of highest UIDs a folder fetch takes.
constexpr std::size_t kSyncLimit = 50;

// Owners of the libetpan values built and returned per command.
using SetPtr = base::CHandle<mailimap_set, mailimap_set_free>;
using FetchTypePtr = base::CHandle<mailimap_fetch_type, mailimap_fetch_type_free>;
using SearchKeyPtr = base::CHandle<mailimap_search_key, mailimap_search_key_free>;
using StorePtr = base::CHandle<mailimap_store_att_flags, mailimap_store_att_flags_free>;
using FlagListPtr = base::CHandle<mailimap_flag_list, mailimap_flag_list_free>;

// Turns a null result from a libetpan constructor into a process abort, so none of the callers
// here test for null.
template <class T>
T* must(T* value) {
  if (value == nullptr) base::fatal("libetpan allocation failed");
  return value;
}

// Gives a NUL-terminated malloc copy for the libetpan constructors below that take C strings.
char* dup(std::string_view text) {
  char* copy = must(static_cast<char*>(std::malloc(text.size() + 1)));
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = 0;
  return copy;
}

// Each UID goes in as a single-number set element. A refused add aborts.
SetPtr uid_set(const std::vector<std::uint32_t>& uids) {
  SetPtr set(must(mailimap_set_new_empty()));
  for (std::uint32_t uid : uids) {
    if (mailimap_set_add_single(set.get(), uid) != MAILIMAP_NO_ERROR) base::fatal("uid set");
  }
  return set;
}

MailResult<void> select(ImapSession& session, std::string_view mailbox) {
  // Copied so the name passed to libetpan is NUL-terminated, since a string_view need not be.
  const std::string name(mailbox);
  session.begin();
  return session.check(mailimap_select(session.raw(), name.c_str()), "SELECT");
}

MailResult<std::vector<std::uint32_t>> uid_search(ImapSession& session, SearchKeyPtr key) {
  clist* found = nullptr;
  session.begin();
  const int code = mailimap_uid_search(session.raw(), nullptr, key.get(), &found);
  // libetpan hands over its list also when the server refused the command.
  base::CHandle<clist, mailimap_search_result_free> owned(found);
  if (auto ok = session.check(code, "UID SEARCH"); !ok) return std::unexpected(ok.error());
  std::vector<std::uint32_t> uids;
  // Each list element points at one UID.
  for (clistiter* it = clist_begin(found); it != nullptr; it = clist_next(it))
    uids.push_back(*static_cast<std::uint32_t*>(clist_content(it)));
  return uids;
}

// Every key other than All becomes the FLAGGED search key. The generic constructor's other
// arguments are left empty.
SearchKeyPtr search_key(SearchKey key) {
  if (key == SearchKey::All) return SearchKeyPtr(must(mailimap_search_key_new_all()));
  return SearchKeyPtr(must(mailimap_search_key_new(
      MAILIMAP_SEARCH_KEY_FLAGGED, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
      nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr)));
}

// Seconds since the epoch of an IMAP date-time; its zone is +HHMM as a signed number. libetpan
// keeps whatever numbers the server wrote, so a field out of its range gives none.
std::optional<std::int64_t> unix_seconds(const mailimap_date_time& dt) {
  // The zone is hours times a hundred plus minutes, so -0500 arrives as -500. A zone with a
  // minutes part above 59, such as 0199, is refused along with any other out-of-range field.
  const bool in_range = dt.dt_year >= 1 && dt.dt_year <= 9999 && dt.dt_month >= 1 &&
                        dt.dt_month <= 12 && dt.dt_day >= 1 && dt.dt_day <= 31 && dt.dt_hour >= 0 &&
                        dt.dt_hour <= 23 && dt.dt_min >= 0 && dt.dt_min <= 59 && dt.dt_sec >= 0 &&
                        dt.dt_sec <= 60 && dt.dt_zone >= -9959 && dt.dt_zone <= 9959 &&
                        std::abs(dt.dt_zone) % 100 <= 59;
  if (!in_range) return std::nullopt;
  // Days from civil, proleptic Gregorian calendar.
  const int y = dt.dt_year - (dt.dt_month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int mp = (dt.dt_month + 9) % 12;
  const int doy = (153 * mp + 2) / 5 + dt.dt_day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + doe - 719468;
  const int zone = std::abs(dt.dt_zone);
  const std::int64_t offset = (zone / 100) * 3600 + (zone % 100) * 60;
  // The zone offset is subtracted, so 12:00 at +0200 (offset 7200) becomes 10:00 UTC.
  return days * 86400 + dt.dt_hour * 3600 + dt.dt_min * 60 + dt.dt_sec -
         (dt.dt_zone < 0 ? -offset : offset);
}

// One fetched message's attributes. Whatever the server did not send stays unset or false.
struct FetchedItem {
  std::optional<std::uint32_t> uid;
  bool seen = false;
  bool flagged = false;
  std::optional<std::int64_t> internal_minutes;
  // Valid only while the fetch result it came from is alive.
  std::optional<std::string_view> body;  // points into the fetch result
};

FetchedItem read_fetch_item(const mailimap_msg_att* att) {
  FetchedItem item;
  for (clistiter* it = clist_begin(att->att_list); it != nullptr; it = clist_next(it)) {
    const auto* part = static_cast<const mailimap_msg_att_item*>(clist_content(it));
    // Flags arrive in the dynamic item. Only entries of the OTHER fetch kind carry a flag, and
    // only \Seen and \Flagged are kept.
    if (part->att_type == MAILIMAP_MSG_ATT_ITEM_DYNAMIC) {
      const clist* flags = part->att_data.att_dyn->att_list;
      if (flags == nullptr) continue;
      for (clistiter* f = clist_begin(const_cast<clist*>(flags)); f != nullptr; f = clist_next(f)) {
        const auto* fetched = static_cast<const mailimap_flag_fetch*>(clist_content(f));
        if (fetched->fl_type != MAILIMAP_FLAG_FETCH_OTHER || fetched->fl_flag == nullptr) continue;
        if (fetched->fl_flag->fl_type == MAILIMAP_FLAG_SEEN) item.seen = true;
        if (fetched->fl_flag->fl_type == MAILIMAP_FLAG_FLAGGED) item.flagged = true;
      }
      continue;
    }
    if (part->att_type != MAILIMAP_MSG_ATT_ITEM_STATIC) continue;
    const mailimap_msg_att_static* field = part->att_data.att_static;
    switch (field->att_type) {
      case MAILIMAP_MSG_ATT_UID:
        // Should a UID item come twice, the later one wins.
        item.uid = field->att_data.att_uid;
        break;
      case MAILIMAP_MSG_ATT_INTERNALDATE:
        if (field->att_data.att_internal_date != nullptr) {
          if (const auto seconds = unix_seconds(*field->att_data.att_internal_date))
            item.internal_minutes = *seconds / 60;
        }
        break;
      case MAILIMAP_MSG_ATT_BODY_SECTION: {
        const mailimap_msg_att_body_section* section = field->att_data.att_body_section;
        // A body section without data leaves body unset rather than holding an empty view.
        if (section != nullptr && section->sec_body_part != nullptr)
          item.body = std::string_view(section->sec_body_part, section->sec_length);
        break;
      }
      default:
        break;
    }
  }
  return item;
}

using FetchResult = base::CHandle<clist, mailimap_fetch_list_free>;

// The size passed to begin picks the byte bound: Messages lets this one response use the session's
// whole byte budget, and Short keeps it to the per-command bound.
MailResult<FetchResult> uid_fetch(ImapSession& session, const std::vector<std::uint32_t>& uids,
                                  FetchTypePtr type, ResponseSize size) {
  SetPtr set = uid_set(uids);
  clist* result = nullptr;
  session.begin(size);
  if (auto ok = session.check(mailimap_uid_fetch(session.raw(), set.get(), type.get(), &result),
                              "UID FETCH");
      !ok)
    return std::unexpected(ok.error());
  return FetchResult(result);
}

// UID FLAGS INTERNALDATE BODY.PEEK[]: the whole message without setting \Seen.
FetchTypePtr full_message_items() {
  FetchTypePtr type(must(mailimap_fetch_type_new_fetch_att_list_empty()));
  const auto add = [&](mailimap_fetch_att* att) {
    if (mailimap_fetch_type_new_fetch_att_list_add(type.get(), must(att)) != MAILIMAP_NO_ERROR)
      base::fatal("fetch items");
  };
  add(mailimap_fetch_att_new_uid());
  add(mailimap_fetch_att_new_flags());
  add(mailimap_fetch_att_new_internaldate());
  // A section with no part specifier addresses the whole message.
  add(mailimap_fetch_att_new_body_peek_section(must(mailimap_section_new(nullptr))));
  return type;
}

// UID BODY.PEEK[HEADER.FIELDS (MESSAGE-ID)]
FetchTypePtr message_id_items() {
  FetchTypePtr type(must(mailimap_fetch_type_new_fetch_att_list_empty()));
  // The header name list is handed into the section, and through it into the fetch type.
  clist* names = must(clist_new());
  if (clist_append(names, dup("MESSAGE-ID")) != 0) base::fatal("header list");
  mailimap_section* section =
      must(mailimap_section_new_header_fields(must(mailimap_header_list_new(names))));
  if (mailimap_fetch_type_new_fetch_att_list_add(type.get(), must(mailimap_fetch_att_new_uid())) !=
          MAILIMAP_NO_ERROR ||
      mailimap_fetch_type_new_fetch_att_list_add(
          type.get(), must(mailimap_fetch_att_new_body_peek_section(section))) != MAILIMAP_NO_ERROR)
    base::fatal("fetch items");
  return type;
}

MailResult<void> uid_store(ImapSession& session, std::uint32_t uid, StorePtr flags) {
  SetPtr set = uid_set({uid});
  session.begin();
  return session.check(mailimap_uid_store(session.raw(), set.get(), flags.get()), "UID STORE");
}

// `add` picks +FLAGS or -FLAGS. A true `silent` overrides it with +FLAGS.SILENT, which adds the
// flag without the server echoing the new flags.
StorePtr flag_change(bool add, mailimap_flag* flag, bool silent = false) {
  mailimap_flag_list* list = must(mailimap_flag_list_new_empty());
  if (mailimap_flag_list_add(list, must(flag)) != MAILIMAP_NO_ERROR) base::fatal("flag list");
  if (silent) return StorePtr(must(mailimap_store_att_flags_new_add_flags_silent(list)));
  return StorePtr(must(add ? mailimap_store_att_flags_new_add_flags(list)
                           : mailimap_store_att_flags_new_remove_flags(list)));
}

// The outcome of a command that makes a change: a connection that broke or timed out before the
// answer leaves the change maybe made.
MailResult<void> change_outcome(MailResult<void> outcome) {
  // Only failures where the server was unreachable are marked. A refusal from the server still
  // means the change was not made.
  if (!outcome && server_unreachable(outcome.error().kind)) outcome.error().unanswered = true;
  return outcome;
}

// The message must carry an id the server can be searched for, before anything is sent.
MailResult<void> check_locatable(const MailMessage& message) {
  // An absent or empty id fails before any connection is opened.
  if (!message.message_id || message.message_id->empty())
    return std::unexpected(other_failure("message has no Message-ID to locate it on the server"));
  if (!is_protocol_safe(*message.message_id))
    return std::unexpected(other_failure("message ID contains a line break or NUL byte"));
  return {};
}

// Opens a session and selects the mailbox of the message's folder.
MailResult<ImapSession> open_at_message_folder(const StoredConfig& account,
                                               const MailCredential& credential,
                                               const MailMessage& message,
                                               const zelk_net::TlsConfig& tls,
                                               const ImapLimits& limits) {
  if (auto ok = check_locatable(message); !ok) return std::unexpected(ok.error());
  auto session = open_imap_session(account, credential, tls, limits);
  if (!session) return std::unexpected(session.error());
  // The folder's mailbox name is the first half of the mapping; the search key half is unused
  // here.
  if (auto ok = select(*session, imap_mailbox_and_search_key(message.folder).first); !ok)
    return std::unexpected(ok.error());
  return session;
}

}  // namespace

MailResult<std::vector<std::string>> list_mailboxes(ImapSession& session) {
  clist* found = nullptr;
  session.begin();
  // Reference "" with pattern "*" asks for every mailbox at every level. Entries without a name
  // are skipped.
  const int code = mailimap_list(session.raw(), "", "*", &found);
  // libetpan hands over its list also when the server refused the command.
  base::CHandle<clist, mailimap_list_result_free> owned(found);
  if (auto ok = session.check(code, "LIST"); !ok) return std::unexpected(ok.error());
  std::vector<std::string> names;
  for (clistiter* it = clist_begin(found); it != nullptr; it = clist_next(it)) {
    const auto* mailbox = static_cast<const mailimap_mailbox_list*>(clist_content(it));
    if (mailbox->mb_name != nullptr) names.emplace_back(mailbox->mb_name);
  }
  return names;
}

MailResult<std::vector<std::string>> list_server_folders(const StoredConfig& account,
                                                         const MailCredential& credential,
                                                         const zelk_net::TlsConfig& tls,
                                                         const ImapLimits& limits) {
  auto session = open_imap_session(account, credential, tls, limits);
  if (!session) return std::unexpected(session.error());
  auto names = list_mailboxes(*session);
  // On failure the session is left without a LOGOUT.
  if (!names) return names;
  session->logout();
  return names;
}

namespace {

// The newest UIDs of the role's mailbox, newest first, once it is selected.
struct NewestUids {
  std::string_view mailbox;
  std::vector<std::uint32_t> uids;
};

// Sorts and deduplicates the UIDs, then walks from the highest down, keeping at most kSyncLimit.
// For example, [7, 3, 7, 9] becomes [3, 7, 9], which is taken as [9, 7, 3].
MailResult<NewestUids> select_newest(ImapSession& session, FolderRole role) {
  const auto [mailbox, key] = imap_mailbox_and_search_key(role);
  if (auto ok = select(session, mailbox); !ok) return std::unexpected(ok.error());
  auto uids = uid_search(session, search_key(key));
  if (!uids) return std::unexpected(uids.error());

  std::sort(uids->begin(), uids->end());
  uids->erase(std::unique(uids->begin(), uids->end()), uids->end());
  NewestUids out{mailbox, {}};
  for (auto it = uids->rbegin(); it != uids->rend() && out.uids.size() < kSyncLimit; ++it)
    out.uids.push_back(*it);
  return out;
}

// Called from libetpan's C code, which no exception may cross.
void hand_to_pool(mailimap_msg_att* att, void* pool) noexcept {
  const FetchedItem item = read_fetch_item(att);
  try {
    FetchedMessage message{item.uid, item.seen, item.flagged, item.internal_minutes, std::nullopt};
    // libetpan frees the response once this returns.
    if (item.body) message.body.emplace(*item.body);
    static_cast<ParsePool*>(pool)->add(std::move(message));
  } catch (const std::bad_alloc&) {
    base::fatal("out of memory keeping a fetched message");
  }
}

// Does nothing. It exists only so that a progress callback is set, which is what makes libetpan
// call the item handler.
void no_progress(std::size_t, std::size_t, void*) {}

// While it lives, each FETCH response goes to the pool as soon as it has been read, instead of
// all of them once the command ends. libetpan calls the handler only while a progress callback
// is set.
class StreamToPool {
 public:
  StreamToPool(mailimap* session, ParsePool& pool) : session_(session) {
    mailimap_set_progress_callback(session_, nullptr, no_progress, nullptr);
    mailimap_set_msg_att_handler(session_, hand_to_pool, &pool);
  }
  StreamToPool(const StreamToPool&) = delete;
  StreamToPool& operator=(const StreamToPool&) = delete;
  // Both hooks are cleared so later commands on the session do not hand items to a pool that may
  // be gone.
  ~StreamToPool() {
    mailimap_set_msg_att_handler(session_, nullptr, nullptr);
    mailimap_set_progress_callback(session_, nullptr, nullptr, nullptr);
  }

 private:
  mailimap* session_;
};

// Selects the role's mailbox and fetches its newest messages in one command, each parsed on a
// worker while the next is on the wire; they come in the server's order. `meanwhile` runs once
// the last message is in, while the last parses finish.
template <class Meanwhile>
MailResult<std::vector<MailMessage>> fetch_and_parse_newest(ImapSession& session, FolderRole role,
                                                            std::int64_t fallback_minutes,
                                                            Meanwhile&& meanwhile) {
  auto newest = select_newest(session, role);
  if (!newest) return std::unexpected(newest.error());
  // The pool is created even for an empty folder, in which case no fetch is sent.
  ParsePool pool(std::string(newest->mailbox), fetched_folder(role), fallback_minutes);
  if (!newest->uids.empty()) {
    // Streaming lasts only for this fetch. On a failed fetch the function returns before meanwhile
    // and finish run.
    const StreamToPool streamed(session.raw(), pool);
    if (auto fetched =
            uid_fetch(session, newest->uids, full_message_items(), ResponseSize::Messages);
        !fetched)
      return std::unexpected(fetched.error());
  }
  // Runs even when no UIDs were found.
  meanwhile();
  return pool.finish();
}

}  // namespace

MailResult<std::vector<MailMessage>> fetch_newest_messages(ImapSession& session, FolderRole role,
                                                           std::int64_t fallback_minutes) {
  return fetch_and_parse_newest(session, role, fallback_minutes, [] {});
}

MailResult<std::vector<MailMessage>> sync_folder(const StoredConfig& account,
                                                 const MailCredential& credential, FolderRole role,
                                                 const zelk_net::TlsConfig& tls,
                                                 const ImapLimits& limits) {
  // The current wall-clock time in whole minutes since the epoch, passed to the pool as its
  // fallback time.
  const std::int64_t fallback_minutes = std::chrono::duration_cast<std::chrono::minutes>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count();
  auto session = open_imap_session(account, credential, tls, limits);
  if (!session) return std::unexpected(session.error());
  // The logout is a round trip the last parse would otherwise wait for.
  return fetch_and_parse_newest(*session, role, fallback_minutes, [&] { session->logout(); });
}

MailResult<std::optional<std::uint32_t>> locate_message_uid(ImapSession& session,
                                                            const MailMessage& message) {
  if (auto ok = check_locatable(message); !ok) return std::unexpected(ok.error());
  std::string id = *message.message_id;
  // Double quotes are removed only from the search text. The exact comparison below uses the
  // stored id.
  std::erase(id, '"');
  auto candidates = uid_search(
      session, SearchKeyPtr(must(mailimap_search_key_new_header(dup("MESSAGE-ID"), dup(id)))));
  if (!candidates) return std::unexpected(candidates.error());
  if (candidates->empty()) return std::nullopt;

  // HEADER search matches substrings: keep only candidates whose own header is the same id.
  auto headers = uid_fetch(session, *candidates, message_id_items(), ResponseSize::Short);
  if (!headers) return std::unexpected(headers.error());
  // The stored id is normalised the same way as the fetched headers. If normalising gives nothing,
  // the wanted text is empty.
  const std::string wanted = ingest::message_id_text(*message.message_id).value_or(std::string());
  std::optional<std::uint32_t> best;
  for (clistiter* it = clist_begin(headers->get()); it != nullptr; it = clist_next(it)) {
    const FetchedItem item =
        read_fetch_item(static_cast<const mailimap_msg_att*>(clist_content(it)));
    if (!item.uid || !item.body) continue;
    // Only UIDs that the search returned are considered, whatever else the FETCH response holds.
    if (std::find(candidates->begin(), candidates->end(), *item.uid) == candidates->end()) continue;
    const auto found = message_id_from_header(*item.body);
    // When several copies match, the highest UID wins. With matching candidates 12 and 40, the
    // result is 40.
    if (found && *found == wanted && (!best || *item.uid > *best)) best = *item.uid;
  }
  return best;
}

MailResult<std::uint32_t> find_message_uid(ImapSession& session, const MailMessage& message) {
  auto found = locate_message_uid(session, message);
  if (!found) return std::unexpected(std::move(found.error()));
  // Absence, which locate_message_uid reports as success, becomes a failure here.
  if (!*found) return std::unexpected(other_failure("message not found on the server"));
  return **found;
}

MailResult<void> push_message_flags(const StoredConfig& account, const MailCredential& credential,
                                    const MailMessage& message, const zelk_net::TlsConfig& tls,
                                    const ImapLimits& limits) {
  auto session = open_at_message_folder(account, credential, message, tls, limits);
  if (!session) return std::unexpected(session.error());
  auto uid = find_message_uid(*session, message);
  if (!uid) return std::unexpected(uid.error());
  // flag_change's `add` follows the message's state, so a read message gets +FLAGS \Seen and an
  // unread one gets -FLAGS \Seen.
  if (auto ok = uid_store(*session, *uid, flag_change(message.read, mailimap_flag_new_seen())); !ok)
    return change_outcome(std::move(ok));
  // This is a second, separate command. If it fails, the \Seen change from the first is already
  // made.
  if (auto ok =
          uid_store(*session, *uid, flag_change(message.starred, mailimap_flag_new_flagged()));
      !ok)
    return change_outcome(std::move(ok));
  session->logout();
  return {};
}

MailResult<void> move_message(const StoredConfig& account, const MailCredential& credential,
                              const MailMessage& message, FolderRole target,
                              const zelk_net::TlsConfig& tls, const ImapLimits& limits) {
  auto session = open_at_message_folder(account, credential, message, tls, limits);
  if (!session) return std::unexpected(session.error());
  auto found = locate_message_uid(*session, message);
  if (!found) return std::unexpected(std::move(found.error()));
  const std::string destination(imap_mailbox_and_search_key(target).first);
  if (!*found) {
    // Already in its target: a move sent again because the connection was lost before the
    // server's answer to the first one came back, or one another client made. Done, not lost.
    if (auto ok = select(*session, destination); !ok) return ok;
    auto moved = locate_message_uid(*session, message);
    if (!moved) return std::unexpected(std::move(moved.error()));
    if (!*moved) return std::unexpected(other_failure("message not found on the server"));
    session->logout();
    return {};
  }
  SetPtr set = uid_set({**found});
  session->begin();
  // The message is identified by its UID, which comes from the locate step in the message's own
  // folder.
  if (auto ok = session->check(mailimap_uid_move(session->raw(), set.get(), destination.c_str()),
                               "UID MOVE");
      !ok)
    return change_outcome(std::move(ok));
  session->logout();
  return {};
}

namespace {

// Whether the mailbox holds a message with this Message-ID, asked over a session of its own.
bool mailbox_holds(const StoredConfig& account, const MailCredential& credential,
                   std::string_view mailbox, std::string_view message_id,
                   const zelk_net::TlsConfig& tls, const ImapLimits& limits) {
  // Every failure along the way, whether connecting, selecting or searching, answers false.
  auto session = open_imap_session(account, credential, tls, limits);
  if (!session || !select(*session, mailbox)) return false;
  MailMessage wanted;
  wanted.message_id = std::string(message_id);
  const auto found = locate_message_uid(*session, wanted);
  session->logout();
  return found && *found;
}

}  // namespace

MailResult<void> save_sent_copy(const StoredConfig& account, const MailCredential& credential,
                                std::string_view message, std::string_view message_id,
                                const zelk_net::TlsConfig& tls, const ImapLimits& limits) {
  auto session = open_imap_session(account, credential, tls, limits);
  if (!session) return std::unexpected(std::move(session.error()));
  const std::string mailbox(imap_mailbox_and_search_key(FolderRole::Sent).first);
  // Asked first, so that a server without the folder is told apart from one that refused the
  // message (APPEND would otherwise answer TRYCREATE, and creating folders is not ours to do).
  clist* found = nullptr;
  session->begin();
  // LIST with the exact mailbox name as the pattern returns an empty list when the folder does not
  // exist.
  const int listed = mailimap_list(session->raw(), "", mailbox.c_str(), &found);
  base::CHandle<clist, mailimap_list_result_free> owned(found);
  if (auto ok = session->check(listed, "LIST"); !ok) return ok;
  if (clist_begin(found) == nullptr)
    return std::unexpected(worded_failure(FailureKind::ServerRefused,
                                          fmt::format("the account has no {} folder", mailbox)));

  // The copy is filed already marked \Seen.
  FlagListPtr flags(must(mailimap_flag_list_new_empty()));
  if (mailimap_flag_list_add(flags.get(), must(mailimap_flag_new_seen())) != MAILIMAP_NO_ERROR)
    base::fatal("flag list");
  session->begin();
  if (auto ok = change_outcome(
          session->check(mailimap_append(session->raw(), mailbox.c_str(), flags.get(), nullptr,
                                         message.data(), message.size()),
                         "APPEND"));
      !ok) {
    // Filed all the same when only the answer was lost: the copy is not missing then.
    if (ok.error().unanswered &&
        mailbox_holds(account, credential, mailbox, message_id, tls, limits))
      return {};
    // Returns the failure, with unanswered set when the connection dropped, without logging out.
    return ok;
  }
  session->logout();
  return {};
}

MailResult<void> purge_message(const StoredConfig& account, const MailCredential& credential,
                               const MailMessage& message, const zelk_net::TlsConfig& tls,
                               const ImapLimits& limits, EarlierTry earlier) {
  auto session = open_at_message_folder(account, credential, message, tls, limits);
  if (!session) return std::unexpected(session.error());
  // Without UIDPLUS only a plain EXPUNGE exists, which would also remove every other message
  // someone marked \Deleted; refuse before anything is marked.
  if (!session->has_capability("UIDPLUS"))
    return std::unexpected(other_failure(
        "server cannot safely expunge this message: the server does not support UIDPLUS"));
  auto found = locate_message_uid(*session, message);
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) {
    // Gone from the folder it was purged in: what the unanswered try came to do.
    if (earlier != EarlierTry::Unanswered)
      return std::unexpected(other_failure("message not found on the server"));
    session->logout();
    return {};
  }
  // Marked \Deleted silently, then expunged by this UID alone, so other messages marked \Deleted
  // in the folder are kept.
  const std::uint32_t uid = **found;
  if (auto ok = uid_store(*session, uid, flag_change(true, mailimap_flag_new_deleted(), true)); !ok)
    return change_outcome(std::move(ok));
  SetPtr set = uid_set({uid});
  session->begin();
  const int code = mailimap_uid_expunge(session->raw(), set.get());
  // Only a stream or parse error counts as a broken connection, which can be marked unanswered by
  // change_outcome. Every other code is reworded as the server refusing the expunge.
  if (auto ok = session->check(code, "UID EXPUNGE"); !ok) {
    // A broken connection keeps its own text; any answer of the server is a refusal.
    if (code != MAILIMAP_ERROR_STREAM && code != MAILIMAP_ERROR_PARSE)
      return std::unexpected(worded_failure(
          ok.error().kind, "server cannot safely expunge this message: " + ok.error().text));
    return change_outcome(std::move(ok));
  }
  session->logout();
  return {};
}

}  // namespace mail::imap
