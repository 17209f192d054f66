// The IMAP operations against a real Dovecot on loopback. What the client sent is read back from
// the server's raw protocol log; what it changed is read back over a second connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

#include "dovecot_fixture.hpp"
#include "imap/imap_operations.hpp"
#include "imap/mailbox_addressing.hpp"
#include "imap/message_id_match.hpp"
#include "mail_connection/mail_credential.hpp"
#include "support/test_ca.hpp"

namespace {

using mail::FolderRole;
using mail::MailCredential;
using mail::MailMessage;
using mail_test::Dovecot;
using mail_test::sample_message;
using mail_test::SeedMessage;
namespace imap = mail::imap;

// The fixed sentences shown to the user for each kind of failure, compared as whole strings.
constexpr std::string_view kAuthText = "authentication failed — check the username and password";
constexpr std::string_view kTlsText =
    "TLS/certificate error — the server's certificate wasn't trusted";
constexpr std::string_view kRefusedText = "connection refused — check the host and port";
constexpr std::string_view kTimeoutText = "connection timed out — the server didn't respond";
constexpr std::string_view kHostText = "host not found — check the server address";

MailCredential password(std::string login, std::string secret) {
  return {MailCredential::Password{std::move(login), std::move(secret)}};
}
// The credential used for every ordinary sign-in.
MailCredential alice() {
  return password("alice", "secret");
}

// Only the Message-ID and folder are set; the flag, move and purge operations locate a message by
// its id.
MailMessage record(std::optional<std::string> message_id, FolderRole folder = FolderRole::Inbox) {
  MailMessage message;
  message.message_id = std::move(message_id);
  message.folder = folder;
  return message;
}

// What the server holds for one message, read over a separate connection.
struct ServerCopy {
  std::string message_id;
  // Letters come in a fixed order, so "SF" means seen and flagged; "T" marks \Deleted.
  std::string flags;  // "S", "F", "T" letters in this order
  bool operator==(const ServerCopy&) const = default;
};

// Opens its own session, selects the mailbox, and UID-fetches every message's UID, flags and
// Message-ID header into a map keyed by UID. The header is fetched with BODY.PEEK, so reading it
// does not set \Seen and change the state being compared.
std::map<std::uint32_t, ServerCopy> server_state(const Dovecot& server,
                                                 const std::string& mailbox) {
  auto session = imap::open_imap_session(server.account("alice"), alice(), server.trust());
  // EXPECT instead of ASSERT, because the function returns a value; a failed sign-in gives an
  // empty map.
  EXPECT_TRUE(session.has_value()) << session.error().text;
  std::map<std::uint32_t, ServerCopy> state;
  if (!session) return state;
  mailimap_select(session->raw(), mailbox.c_str());
  // An interval from 1 with 0 as the open end, which libetpan sends as 1:*, covering every
  // message.
  mailimap_set* all = mailimap_set_new_interval(1, 0);
  mailimap_fetch_type* type = mailimap_fetch_type_new_fetch_att_list_empty();
  mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_uid());
  mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_flags());
  clist* names = clist_new();
  // The name is duplicated on the heap, because the header list takes the list over and frees it
  // along with type below.
  clist_append(names, strdup("MESSAGE-ID"));
  mailimap_fetch_type_new_fetch_att_list_add(
      type, mailimap_fetch_att_new_body_peek_section(
                mailimap_section_new_header_fields(mailimap_header_list_new(names))));
  clist* result = nullptr;
  // On failure nothing is added, and the empty map is returned after the frees.
  if (mailimap_uid_fetch(session->raw(), all, type, &result) == MAILIMAP_NO_ERROR) {
    for (clistiter* it = clist_begin(result); it; it = clist_next(it)) {
      auto* att = static_cast<mailimap_msg_att*>(clist_content(it));
      std::uint32_t uid = 0;
      ServerCopy copy;
      bool seen = false, flagged = false, deleted = false;
      for (clistiter* i = clist_begin(att->att_list); i; i = clist_next(i)) {
        auto* item = static_cast<mailimap_msg_att_item*>(clist_content(i));
        // Dynamic items hold the flags. Only ordinary flags, wrapped as FETCH_OTHER, are counted;
        // \Recent is skipped.
        if (item->att_type == MAILIMAP_MSG_ATT_ITEM_DYNAMIC) {
          // A flags item may arrive without a list; it then adds no letters.
          if (item->att_data.att_dyn->att_list == nullptr) continue;
          for (clistiter* f = clist_begin(item->att_data.att_dyn->att_list); f; f = clist_next(f)) {
            auto* flag = static_cast<mailimap_flag_fetch*>(clist_content(f));
            if (flag->fl_type != MAILIMAP_FLAG_FETCH_OTHER) continue;
            seen |= flag->fl_flag->fl_type == MAILIMAP_FLAG_SEEN;
            flagged |= flag->fl_flag->fl_type == MAILIMAP_FLAG_FLAGGED;
            deleted |= flag->fl_flag->fl_type == MAILIMAP_FLAG_DELETED;
          }
        } else if (item->att_data.att_static->att_type == MAILIMAP_MSG_ATT_UID) {
          uid = item->att_data.att_static->att_data.att_uid;
        } else if (item->att_data.att_static->att_type == MAILIMAP_MSG_ATT_BODY_SECTION) {
          auto* section = item->att_data.att_static->att_data.att_body_section;
          // Reads the id the same way the client under test does; a message without one gets "".
          copy.message_id = imap::message_id_from_header(
                                std::string_view(section->sec_body_part, section->sec_length))
                                .value_or("");
        }
      }
      copy.flags = std::string(seen ? "S" : "") + (flagged ? "F" : "") + (deleted ? "T" : "");
      // Keyed by UID, so a message whose reply lacked a UID would be stored at 0.
      state[uid] = copy;
    }
    mailimap_fetch_list_free(result);
  }
  mailimap_fetch_type_free(type);
  mailimap_set_free(all);
  // Logs out so the session ends on the server.
  session->logout();
  return state;
}

// Seeds UIDs 1 to count with ids m<uid>@a.test. Odd UIDs get flags_of_odd, "S" by default, and
// even UIDs get no flags.
std::vector<SeedMessage> numbered(std::uint32_t count, const std::string& flags_of_odd = "S") {
  std::vector<SeedMessage> messages;
  for (std::uint32_t uid = 1; uid <= count; ++uid)
    messages.push_back(
        {uid, sample_message(fmt::format("m{}@a.test", uid), fmt::format("Message {}", uid)),
         uid % 2 == 1 ? flags_of_odd : ""});
  return messages;
}

// Starred has no mailbox of its own: it is INBOX searched with FLAGGED, and what it fetches
// belongs to the Inbox. Every other role maps to the mailbox of the same name searched with ALL.
TEST(ImapAddressing, StarredIsTheInboxFlaggedMessages) {
  struct Case {
    FolderRole role;
    std::string_view mailbox;
    imap::SearchKey key;
    FolderRole fetched;  // the folder the fetched messages live in
  } cases[] = {
      {FolderRole::Inbox, "INBOX", imap::SearchKey::All, FolderRole::Inbox},
      {FolderRole::Starred, "INBOX", imap::SearchKey::Flagged, FolderRole::Inbox},
      {FolderRole::Sent, "Sent", imap::SearchKey::All, FolderRole::Sent},
      {FolderRole::Drafts, "Drafts", imap::SearchKey::All, FolderRole::Drafts},
      {FolderRole::Archive, "Archive", imap::SearchKey::All, FolderRole::Archive},
      {FolderRole::Trash, "Trash", imap::SearchKey::All, FolderRole::Trash},
      {FolderRole::Junk, "Junk", imap::SearchKey::All, FolderRole::Junk},
  };
  for (const auto& c : cases) {
    const auto [mailbox, key] = imap::imap_mailbox_and_search_key(c.role);
    EXPECT_EQ(mailbox, c.mailbox);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(imap::fetched_folder(c.role), c.fetched);
  }
}

// The field name matches in any case. A folded value is unfolded, white space and single or
// doubled brackets are stripped, and a trailing comment is dropped. An empty value, a field such
// as X-Message-ID, or an empty block gives nullopt.
TEST(ImapMessageId, HeaderValueIsUnfoldedAndStrippedOfBrackets) {
  struct Case {
    std::string name;
    std::string block;
    std::optional<std::string> expected;
  } cases[] = {
      {"plain", "Message-ID: <a@b>\r\n\r\n", "a@b"},
      {"case of the field name", "message-id:   <a@b>  \r\n\r\n", "a@b"},
      {"folded onto the next line", "Message-Id:\r\n <a@b>\r\n\r\n", "a@b"},
      {"no brackets", "Message-ID: a@b\r\n\r\n", "a@b"},
      {"comment after the id", "Message-ID: <a@b> (added by relay)\r\n\r\n", "a@b"},
      {"doubled brackets", "Message-ID: << a@b >>\r\n\r\n", "a@b"},
      {"field without an id", "Message-ID:  \r\n\r\n", std::nullopt},
      {"other field only", "X-Message-ID: <a@b>\r\n\r\n", std::nullopt},
      {"empty block", "", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(imap::message_id_from_header(c.block), c.expected) << c.name;
  // is_protocol_safe refuses CR, LF and NUL, but accepts space, tab and quotes. The NUL string is
  // built with length 3, so the NUL is kept.
  EXPECT_FALSE(imap::is_protocol_safe("a\r\nb"));
  EXPECT_FALSE(imap::is_protocol_safe(std::string("a\0b", 3)));
  EXPECT_TRUE(imap::is_protocol_safe("a b\t\"c\""));
}

// Dovecot quotes the name in its LIST and STATUS answers; only a response code may trip the
// guard against libetpan's PERMANENTFLAGS crash, never the words of a name.
TEST(ImapIntegration, AMailboxNamedLikeAResponseCodeIsListedAndSyncs) {
  Dovecot server;
  // The name looks like a response code that the response counter would treat as malformed.
  const std::string name = "[PERMANENTFLAGS (";
  server.seed("alice", name, {{1, sample_message("p@a.test", "P"), ""}});
  server.seed("alice", "INBOX", {{1, sample_message("one@a.test", "One"), ""}});
  server.start();
  auto folders = imap::list_server_folders(server.account("alice"), alice(), server.trust());
  ASSERT_TRUE(folders.has_value()) << folders.error().text << server.server_log();
  // The odd name must be listed, and INBOX must still sync with its one message.
  EXPECT_NE(std::find(folders->begin(), folders->end(), name), folders->end());
  auto messages =
      imap::sync_folder(server.account("alice"), alice(), FolderRole::Inbox, server.trust());
  ASSERT_TRUE(messages.has_value()) << messages.error().text;
  EXPECT_EQ(messages->size(), 1u);
}

// Besides the standard mailboxes, the raw log must show the LIST "" "*" command and a LOGOUT.
TEST(ImapIntegration, ConnectListsTheServerMailboxes) {
  Dovecot server;
  server.start();
  auto folders = imap::list_server_folders(server.account("alice"), alice(), server.trust());
  ASSERT_TRUE(folders.has_value()) << folders.error().text << server.server_log();
  const std::set<std::string> names(folders->begin(), folders->end());
  for (const char* name : {"INBOX", "Archive", "Sent", "Drafts", "Trash", "Junk"})
    EXPECT_TRUE(names.contains(name)) << name;
  const std::string sent = server.client_log("alice");
  EXPECT_NE(sent.find("LIST \"\" \"*\""), std::string::npos) << sent;
  EXPECT_NE(sent.find("LOGOUT"), std::string::npos);
}

// With 120 messages seeded, a sync fetches UIDs 71 to 120, the highest fifty, and returns them
// oldest first. Odd messages were seeded \Seen, so they come back read. The raw log must hold one
// UID FETCH listing 120 down to 71, and the server's flags must stay as they were.
TEST(ImapIntegration, RefreshFetchesTheFiftyHighestUidsWithoutMarkingThemSeen) {
  Dovecot server;
  server.seed("alice", "INBOX", numbered(120));
  server.start();
  // Taken before the sync, so it is compared against the state afterwards.
  const auto before = server_state(server, "INBOX");

  auto messages =
      imap::sync_folder(server.account("alice"), alice(), FolderRole::Inbox, server.trust());
  ASSERT_TRUE(messages.has_value()) << messages.error().text;
  ASSERT_EQ(messages->size(), 50u);
  std::set<std::string> ids;
  for (const auto& m : *messages) {
    ids.insert(m.message_id.value_or(""));
    EXPECT_EQ(m.folder, FolderRole::Inbox);
    const int n = std::stoi(m.message_id->substr(1));
    EXPECT_EQ(m.read, n % 2 == 1) << *m.message_id;  // odd ones were seeded \Seen
  }
  for (int n = 71; n <= 120; ++n) EXPECT_TRUE(ids.contains(fmt::format("m{}@a.test", n))) << n;
  // In the order one fetch of all fifty gives: the server's, oldest first.
  for (std::size_t i = 0; i < messages->size(); ++i)
    EXPECT_EQ((*messages)[i].message_id, fmt::format("m{}@a.test", 71 + i)) << i;

  // One fetch of all fifty, as a plain client sends it; each message is parsed as it arrives.
  const std::string sent = server.client_log("alice");
  std::string uid_list;
  // Builds "120,119,...,71", with a comma after every UID but the last.
  for (int uid = 120; uid >= 71; --uid) uid_list += fmt::format("{}{}", uid, uid > 71 ? "," : "");
  // The search starts at UID SEARCH ALL, because server_state's own UID FETCH for the snapshot is
  // in the same user's log, earlier, and has no search.
  const std::size_t fetch = sent.find("UID FETCH ", sent.find("UID SEARCH ALL"));
  ASSERT_NE(fetch, std::string::npos) << sent;
  // The find from fetch must land at fetch itself: the command there must be exactly this UID list
  // with these attributes.
  EXPECT_EQ(sent.find("UID FETCH " + uid_list + " (UID FLAGS INTERNALDATE BODY.PEEK[])", fetch),
            fetch)
      << sent;
  // No second fetch follows, so all fifty came in one command.
  EXPECT_EQ(sent.find("UID FETCH ", fetch + 1), std::string::npos) << sent;
  EXPECT_EQ(server_state(server, "INBOX"), before);
}

// Only INBOX messages with \Flagged count as starred; the flagged message in Archive must not
// appear. The log must show the INBOX select and the FLAGGED search.
TEST(ImapIntegration, StarredListsOnlyFlaggedInboxMessages) {
  Dovecot server;
  server.seed("alice", "INBOX",
              {{1, sample_message("plain@a.test", "Plain"), ""},
               {2, sample_message("star1@a.test", "Star 1"), "F"},
               {3, sample_message("star2@a.test", "Star 2"), "FS"}});
  server.seed("alice", "Archive", {{1, sample_message("archived-star@a.test", "Archived"), "F"}});
  server.start();
  auto messages =
      imap::sync_folder(server.account("alice"), alice(), FolderRole::Starred, server.trust());
  ASSERT_TRUE(messages.has_value()) << messages.error().text;
  std::set<std::string> ids;
  for (const auto& m : *messages) {
    ids.insert(*m.message_id);
    EXPECT_TRUE(m.starred);
    // They live in the Inbox: once unstarred they must still be found there.
    EXPECT_EQ(m.folder, FolderRole::Inbox);
  }
  EXPECT_EQ(ids, (std::set<std::string>{"star1@a.test", "star2@a.test"}));
  const std::string sent = server.client_log("alice");
  EXPECT_NE(sent.find("SELECT INBOX"), std::string::npos) << sent;
  EXPECT_NE(sent.find("UID SEARCH FLAGGED"), std::string::npos) << sent;
}

// A zero-byte message is still a message of the folder: it shows as a row that says it could not
// be read, with the server's flags, and keeps its id from one refresh to the next.
TEST(ImapIntegration, AZeroByteMessageIsARowMarkedIncomplete) {
  // UIDs 2 and 3 have no bytes at all; UID 2 is \Seen.
  Dovecot server;
  server.seed("alice", "INBOX",
              {{1, sample_message("whole@a.test", "Whole"), ""}, {2, "", "S"}, {3, "", ""}});
  server.start();
  // EXPECT instead of ASSERT inside the lambda, so a failed sync gives an empty list and the size
  // checks below report it.
  const auto sync = [&] {
    auto messages =
        imap::sync_folder(server.account("alice"), alice(), FolderRole::Inbox, server.trust());
    EXPECT_TRUE(messages.has_value()) << messages.error().text;
    return messages.value_or(std::vector<MailMessage>{});
  };
  const std::vector<MailMessage> first = sync();
  ASSERT_EQ(first.size(), 3u);
  std::vector<const MailMessage*> empty;
  for (const MailMessage& m : first) {
    if (m.message_id == "whole@a.test") {
      EXPECT_FALSE(m.incomplete);
    } else {
      empty.push_back(&m);
    }
  }
  ASSERT_EQ(empty.size(), 2u);
  // Neither empty message has a Message-ID, yet each gets its own row id.
  EXPECT_NE(empty[0]->id, empty[1]->id);
  for (const MailMessage* m : empty) {
    EXPECT_TRUE(m->incomplete);
    EXPECT_EQ(m->subject, "(no subject)");
    EXPECT_EQ(m->folder, FolderRole::Inbox);
  }
  // The flags come from the server even without content, so the seeded \Seen shows.
  EXPECT_NE(empty[0]->read, empty[1]->read) << "one was seeded \\Seen";
  const std::vector<MailMessage> again = sync();
  ASSERT_EQ(again.size(), 3u);
  for (const MailMessage* m : empty) {
    // Each empty message keeps the same id on the second sync.
    EXPECT_TRUE(std::ranges::any_of(again, [&](const MailMessage& a) { return a.id == m->id; }));
  }
}

// An empty Junk mailbox must send no UID FETCH, and the session must still log out.
TEST(ImapIntegration, EmptyMailboxGivesNoMessagesAndStillLogsOut) {
  Dovecot server;
  server.start();
  auto messages =
      imap::sync_folder(server.account("alice"), alice(), FolderRole::Junk, server.trust());
  ASSERT_TRUE(messages.has_value()) << messages.error().text;
  EXPECT_TRUE(messages->empty());
  const std::string sent = server.client_log("alice");
  EXPECT_EQ(sent.find("UID FETCH"), std::string::npos) << sent;
  EXPECT_NE(sent.find("LOGOUT"), std::string::npos) << sent;
}

TEST(ImapIntegration, FlagsMoveAndPurgeChangeOnlyTheExactMessage) {
  // Ids chosen so that the server's substring search finds more than the wanted message.
  Dovecot server;
  server.seed("alice", "INBOX",
              {{1, sample_message("1@a.test", "One"), ""},
               {2, sample_message("11@a.test", "Eleven"), ""},
               {3, sample_message("dup@a.test", "Dup low"), ""},
               {4, sample_message("dup@a.test", "Dup high"), ""},
               {5, sample_message("other@a.test", "Marked deleted elsewhere"), "T"},
               {6, sample_message("q\"uote@a.test", "Quoted"), ""}});
  server.start();
  const auto account = server.account("alice");
  const auto tls = server.trust();

  // UID 1 gets seen and flagged. UID 2 contains the same text inside a longer id and must stay
  // untouched.
  MailMessage one = record("1@a.test");
  one.read = true;
  one.starred = true;
  ASSERT_TRUE(imap::push_message_flags(account, alice(), one, tls).has_value());
  MailMessage dup = record("<dup@a.test>");
  dup.starred = true;
  ASSERT_TRUE(imap::push_message_flags(account, alice(), dup, tls).has_value());
  auto state = server_state(server, "INBOX");
  EXPECT_EQ(state[1].flags, "SF");
  EXPECT_EQ(state[2].flags, "");  // 11@a.test contains 1@a.test
  EXPECT_EQ(state[3].flags, "");
  EXPECT_EQ(state[4].flags, "F");  // the higher of two equal ids

  // Pushing false for both flags must clear them again.
  one.read = false;
  one.starred = false;
  ASSERT_TRUE(imap::push_message_flags(account, alice(), one, tls).has_value());
  EXPECT_EQ(server_state(server, "INBOX")[1].flags, "");

  // The move must take UID 1 out of INBOX and leave UID 2. Archive then holds exactly that one
  // message.
  ASSERT_TRUE(imap::move_message(account, alice(), record("1@a.test"), FolderRole::Archive, tls));
  state = server_state(server, "INBOX");
  EXPECT_FALSE(state.contains(1));
  EXPECT_TRUE(state.contains(2));
  const auto archive = server_state(server, "Archive");
  ASSERT_EQ(archive.size(), 1u);
  EXPECT_EQ(archive.begin()->second.message_id, "1@a.test");

  auto purged = imap::purge_message(account, alice(), record("dup@a.test"), tls);
  ASSERT_TRUE(purged.has_value()) << purged.error().text;
  state = server_state(server, "INBOX");
  EXPECT_FALSE(state.contains(4));
  EXPECT_TRUE(state.contains(3));
  EXPECT_TRUE(state.contains(5)) << "a message another client marked \\Deleted was expunged";

  // The quote is dropped from the search; no id on the server equals the shortened one.
  auto quoted = imap::push_message_flags(account, alice(), record("q\"uote@a.test"), tls);
  ASSERT_FALSE(quoted.has_value());
  EXPECT_EQ(quoted.error().text, "message not found on the server");
  EXPECT_NE(server.client_log("alice").find("UID SEARCH HEADER MESSAGE-ID \"quote@a.test\""),
            std::string::npos)
      << server.client_log("alice");
}

// Ids written with a relay's comment or doubled brackets are read on the server the way
// ingestion read them, so changes to such messages reach the server.
TEST(ImapIntegration, CommentedAndDoublyBracketedIdsAreFoundAndChanged) {
  // Prepends the given Message-ID field to a sample message built with an empty id.
  const auto with_id_field = [](const std::string& field, const std::string& subject) {
    std::string raw = sample_message("", subject);
    return "Message-ID: " + field + "\r\n" + raw;
  };
  Dovecot server;
  server.seed("alice", "INBOX",
              {{1, with_id_field("<c@a.test> (added by relay)", "Commented"), ""},
               {2, with_id_field("<<d@a.test>>", "Doubled"), ""}});
  server.start();
  const auto account = server.account("alice");
  const auto tls = server.trust();
  auto synced = imap::sync_folder(account, alice(), FolderRole::Inbox, tls);
  ASSERT_TRUE(synced.has_value()) << synced.error().text;
  ASSERT_EQ(synced->size(), 2u);
  // Each synced message is starred and pushed. It must be found on the server by the id the sync
  // read from it.
  for (MailMessage message : *synced) {
    message.starred = true;
    auto pushed = imap::push_message_flags(account, alice(), message, tls);
    ASSERT_TRUE(pushed.has_value()) << pushed.error().text << " for " << *message.message_id;
  }
  auto state = server_state(server, "INBOX");
  EXPECT_EQ(state[1].flags, "F");
  EXPECT_EQ(state[2].flags, "F");
  // Moving the commented message must leave one message in INBOX.
  auto moved = imap::move_message(account, alice(), synced->front(), FolderRole::Archive, tls);
  ASSERT_TRUE(moved.has_value()) << moved.error().text;
  EXPECT_EQ(server_state(server, "INBOX").size(), 1u);
}

// Every move here must fail with the listed text. The log must hold no DELETE, so the CR LF id was
// refused before anything went out, and INBOX keeps its one message.
TEST(ImapIntegration, MessagesThatCannotBeLocatedAreRefused) {
  Dovecot server;
  server.seed("alice", "INBOX", {{1, sample_message("11@a.test", "Eleven"), ""}});
  server.start();
  struct Case {
    std::string name;
    MailMessage message;
    std::string expected;
  } cases[] = {
      {"no Message-ID", record(std::nullopt),
       "message has no Message-ID to locate it on the server"},
      {"empty Message-ID", record(""), "message has no Message-ID to locate it on the server"},
      {"only a substring of another id", record("1@a.test"), "message not found on the server"},
      {"absent", record("zzz@a.test"), "message not found on the server"},
      {"line break smuggling a command", record("x@a.test\r\nA1 DELETE INBOX"),
       "message ID contains a line break or NUL byte"},
  };
  for (const auto& c : cases) {
    auto moved = imap::move_message(server.account("alice"), alice(), c.message, FolderRole::Trash,
                                    server.trust());
    ASSERT_FALSE(moved.has_value()) << c.name;
    EXPECT_EQ(moved.error().text, c.expected) << c.name;
  }
  EXPECT_EQ(server.client_log("alice").find("DELETE"), std::string::npos);
  EXPECT_EQ(server_state(server, "INBOX").size(), 1u);
}

// Without UIDPLUS the purge must fail, with text starting with the fixed prefix. The message's
// flags stay empty, so \Deleted was never set.
TEST(ImapIntegration, PurgeWithoutUidplusIsRefusedBeforeAnythingIsMarked) {
  Dovecot server(Dovecot::Options{.no_uidplus = true});
  server.seed("alice", "INBOX", {{1, sample_message("p@a.test", "Purge me"), ""}});
  server.start();
  auto purged =
      imap::purge_message(server.account("alice"), alice(), record("p@a.test"), server.trust());
  ASSERT_FALSE(purged.has_value());
  EXPECT_TRUE(purged.error().text.starts_with("server cannot safely expunge this message: "))
      << purged.error().text;
  EXPECT_EQ(server_state(server, "INBOX")[1].flags, "");
}

// An OAuth credential signs in with XOAUTH2: the right token lists folders, and a wrong one fails
// with the authentication sentence.
TEST(ImapIntegration, OAuthSignsInWithXoauth2) {
  Dovecot server;
  server.start();
  const MailCredential token{MailCredential::OAuth{"bob", "tok-123"}};
  auto folders = imap::list_server_folders(server.account("bob"), token, server.trust());
  EXPECT_TRUE(folders.has_value()) << folders.error().text;
  const MailCredential wrong{MailCredential::OAuth{"bob", "tok-999"}};
  auto refused = imap::list_server_folders(server.account("bob"), wrong, server.trust());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text, kAuthText);
}

// Accepts connections into its backlog and never answers.
class SilentListener {
 public:
  // Binds to loopback on the given port; port 0 lets the kernel pick one. With a backlog of 8, the
  // kernel completes a client's connection although nothing accepts it, so the client connects and
  // then waits for a greeting that never comes.
  explicit SilentListener(std::uint16_t port = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // False when bind or listen failed, for example when the port is taken or not permitted.
    listening_ =
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 8) == 0;
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    // getsockname reads back the port actually bound, which matters when 0 was asked for.
    port_ = ntohs(addr.sin_port);
  }
  // Closing the socket ends the listener and the connections waiting in its backlog.
  ~SilentListener() { ::close(fd_); }
  int port() const { return port_; }
  bool listening() const { return listening_; }

 private:
  int fd_;
  int port_;
  bool listening_ = false;
};

TEST(ImapIntegration, PortZeroConnectsToTheImplicitTlsPort) {
  // Port 993 is free here unless something else on this machine serves IMAP.
  SilentListener standard(993);
  // Without port 993 the implicit port cannot be observed, so the test is skipped instead of
  // failing.
  if (!standard.listening()) GTEST_SKIP() << "cannot listen on 127.0.0.1:993";
  mail::StoredConfig account;
  account.imap_host = "127.0.0.1";
  // 0 means the implicit-TLS default, which must be 993.
  account.imap_port = 0;
  zelk_net::TlsConfig tls;
  tls.use_system_trust = false;
  tls.extra_ca_file = test_support::test_certificates().ca_cert;
  // Reaching the listener, which never answers, is a timeout; any other port would refuse.
  auto folders = imap::list_server_folders(
      account, alice(), tls, imap::ImapLimits{std::chrono::seconds(1), std::chrono::seconds(1)});
  ASSERT_FALSE(folders.has_value());
  // Only a connection to the silent listener yields a timeout; any other port would give a
  // refusal.
  EXPECT_EQ(folders.error().text, kTimeoutText);
}

// Each case changes one thing from a working sign-in and expects its own sentence, as a whole
// string.
TEST(ImapIntegration, ConnectionFailuresGiveTheirFriendlyText) {
  Dovecot server;
  server.start();
  SilentListener silent;
  const auto& certs = test_support::test_certificates();
  zelk_net::TlsConfig rogue_trust;
  rogue_trust.use_system_trust = false;
  rogue_trust.extra_ca_file = certs.rogue_cert;
  zelk_net::TlsConfig mapped = server.trust();
  mapped.host_map["mail.a.test"] = "127.0.0.1";
  // Keeps the silent-server case to about a second.
  const imap::ImapLimits short_limits{std::chrono::seconds(1), std::chrono::seconds(1)};

  struct Case {
    std::string name;
    mail::StoredConfig account;
    MailCredential credential;
    zelk_net::TlsConfig tls;
    std::string expected;
    // The default limits, unless a case gives its own.
    imap::ImapLimits limits = {};
  };
  // Copies the server's account for alice and applies one change to it.
  auto with = [&](auto change) {
    auto account = server.account("alice");
    change(account);
    return account;
  };
  // A name that reads like an authentication failure still gives the host sentence, so the kind
  // comes from where the failure happened, not from wording. A blank host and a password with CR
  // LF are refused before any connection or login.
  const std::vector<Case> cases = {
      {"wrong password", server.account("alice"), password("alice", "wrong"), server.trust(),
       std::string(kAuthText)},
      {"refused port",
       with([](auto& a) { a.imap_port = static_cast<std::uint16_t>(test_support::free_port()); }),
       alice(), server.trust(), std::string(kRefusedText)},
      {"certificate from an unknown CA", server.account("alice"), alice(), rogue_trust,
       std::string(kTlsText)},
      {"silent server",
       with([&](auto& a) { a.imap_port = static_cast<std::uint16_t>(silent.port()); }), alice(),
       server.trust(), std::string(kTimeoutText), short_limits},
      {"unknown host", with([](auto& a) { a.imap_host = "nowhere.a.test"; }), alice(), mapped,
       std::string(kHostText)},
      {"unknown host named like an authentication failure",
       with([](auto& a) { a.imap_host = "auth-failed.a.test"; }), alice(), mapped,
       std::string(kHostText)},
      {"white-space host", with([](auto& a) { a.imap_host = " \t "; }), alice(), server.trust(),
       "no IMAP host"},
      {"password with a line break", server.account("alice"), password("alice", "x\r\nA1 LOGOUT"),
       server.trust(), "login or password contains a line break or NUL byte"},
  };
  for (const auto& c : cases) {
    auto folders = imap::list_server_folders(c.account, c.credential, c.tls, c.limits);
    ASSERT_FALSE(folders.has_value()) << c.name;
    EXPECT_EQ(folders.error().text, c.expected) << c.name;
  }
  // The untrusted handshake ended before any credential went out. Dovecot words that two ways,
  // depending on whether its auth process had answered before the client left.
  const std::string log = server.server_log();
  // Either wording shows that no login was attempted during the untrusted handshake.
  EXPECT_TRUE(log.find("no auth attempts") != std::string::npos ||
              log.find("disconnected before auth was ready") != std::string::npos)
      << log;
}

}  // namespace

namespace {

// The script runs without its last argument here. Each broken server must end the operation with
// the listed text in under 5 s. The flood and huge-literal cases cap the session at 1 << 20 =
// 1048576 bytes. The refusal text must match exactly: no escape byte, and it ends after 193 "n".
// The dribble case relies on its third limit of 2 s.
TEST(ImapIntegration, AStalledOrBrokenServerEndsTheOperation) {
  const auto& certs = test_support::test_certificates();
  struct Case {
    std::string name;
    std::string mode;
    std::string expected;
    imap::ImapLimits limits{std::chrono::seconds(5), std::chrono::seconds(1)};
  } cases[] = {
      {"no answer after the greeting", "silent-after-greeting", std::string(kTimeoutText)},
      {"greeting that is not IMAP", "garbage-greeting", "unreadable server response"},
      {"answer without end",
       "flood-after-login",
       "server sent more than 1048576 bytes in one session",
       {std::chrono::seconds(5), std::chrono::seconds(5), std::chrono::seconds(60), 1 << 20}},
      {"literal of nearly 4 GiB",
       "huge-literal-after-login",
       "server sent more than 1048576 bytes in one session",
       {std::chrono::seconds(5), std::chrono::seconds(5), std::chrono::seconds(60), 1 << 20}},
      {"refusal with a long text and a terminal escape", "refuse-after-login",
       "LIST failed: [31mred" + std::string(193, 'n')},
      {"answer a byte at a time",
       "dribble-after-login",
       std::string(kTimeoutText),
       {std::chrono::seconds(5), std::chrono::seconds(1), std::chrono::seconds(2)}},
  };
  for (const auto& c : cases) {
    test_support::ServerProcess server(
        {"/usr/bin/python3",
         (test_support::source_dir() / "tests/servers/stalling_imap.py").string(),
         certs.server_cert.string(), certs.server_key.string(), c.mode});
    mail::StoredConfig account;
    account.imap_host = "localhost";
    account.imap_port = static_cast<std::uint16_t>(server.port());
    zelk_net::TlsConfig tls;
    tls.use_system_trust = false;
    tls.extra_ca_file = certs.ca_cert;
    const auto started = std::chrono::steady_clock::now();
    auto folders = imap::list_server_folders(account, alice(), tls, c.limits);
    ASSERT_FALSE(folders.has_value()) << c.name;
    EXPECT_EQ(folders.error().text, c.expected) << c.name;
    // Five seconds bounds every case, whichever limit ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.name;
  }
}

}  // namespace

namespace {

// Refusals after SELECT end the operation with the server's words, and nothing the library
// handed over for the refused command is left behind.
TEST(ImapIntegration, RefusalsAfterSelectEndTheOperation) {
  const auto& certs = test_support::test_certificates();
  struct Case {
    std::string mode;
    std::string expected;
  } cases[] = {
      {"refuse-search-after-login", "UID SEARCH failed: refused"},
      {"refuse-fetch-after-login", "UID FETCH failed: refused"},
  };
  for (const auto& c : cases) {
    test_support::ServerProcess server(
        {"/usr/bin/python3",
         (test_support::source_dir() / "tests/servers/stalling_imap.py").string(),
         certs.server_cert.string(), certs.server_key.string(), c.mode});
    mail::StoredConfig account;
    account.imap_host = "localhost";
    account.imap_port = static_cast<std::uint16_t>(server.port());
    zelk_net::TlsConfig tls;
    tls.use_system_trust = false;
    tls.extra_ca_file = certs.ca_cert;
    // Both limits are 5 s, so the refusals, not a timeout, end each operation.
    const imap::ImapLimits limits{std::chrono::seconds(5), std::chrono::seconds(5)};

    // The sync must fail with the name of the refused command and the server's word.
    auto synced = imap::sync_folder(account, alice(), FolderRole::Inbox, tls, limits);
    ASSERT_FALSE(synced.has_value()) << c.mode;
    EXPECT_EQ(synced.error().text, c.expected) << c.mode;
    // push_message_flags fails with the same texts, so it also sends UID SEARCH and UID FETCH.
    auto flagged = imap::push_message_flags(account, alice(), record("one@a.test"), tls, limits);
    ASSERT_FALSE(flagged.has_value()) << c.mode;
    EXPECT_EQ(flagged.error().text, c.expected) << c.mode;
  }
}

}  // namespace
