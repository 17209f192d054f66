// Fetched messages parsed on workers come back in the order they were fetched, whatever order
// the workers finish in, and a pool dropped mid-fetch lets its workers go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "imap/parse_pool.hpp"

namespace {

using mail::FolderRole;
using mail::imap::FetchedMessage;
using mail::imap::ParsePool;

// Every third message is large, so that a worker still parses it while others finish the
// small ones after it.
FetchedMessage numbered(std::uint32_t uid) {
  std::string body = fmt::format(
      "From: a@example.test\r\nSubject: Message {0}\r\nMessage-ID: <m{0}@a.test>\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n\r\n",
      uid);
  const std::size_t lines = uid % 3 == 0 ? 4000 : 2;
  for (std::size_t i = 0; i < lines; ++i) body += "line of the message body\r\n";
  return {uid, uid % 2 == 1, false, std::nullopt, std::move(body)};
}

TEST(ImapParsePool, MessagesComeBackInTheOrderTheyWereAdded) {
  struct Case {
    std::size_t workers;
    std::uint32_t messages;
  } cases[] = {{0, 7}, {1, 12}, {4, 0}, {4, 1}, {4, 50}};
  for (const auto& c : cases) {
    ParsePool pool("INBOX", FolderRole::Inbox, 0, c.workers);
    for (std::uint32_t uid = 1; uid <= c.messages; ++uid) pool.add(numbered(uid));
    const auto parsed = pool.finish();
    ASSERT_EQ(parsed.size(), c.messages) << c.workers << " workers";
    for (std::uint32_t uid = 1; uid <= c.messages; ++uid) {
      const auto& m = parsed[uid - 1];
      EXPECT_EQ(m.message_id, fmt::format("m{}@a.test", uid)) << c.workers << " workers";
      EXPECT_EQ(m.read, uid % 2 == 1) << uid;
      EXPECT_EQ(m.folder, FolderRole::Inbox);
    }
  }
}

// A response without bytes still stands for its message when it names its UID; one that names
// nothing is no message.
TEST(ImapParsePool, AMessageWithoutBytesIsKeptByItsUid) {
  ParsePool pool("INBOX", FolderRole::Inbox, 60, 2);
  pool.add(numbered(1));
  pool.add({7, true, true, std::nullopt, std::nullopt});
  pool.add({std::nullopt, false, false, std::nullopt, std::nullopt});
  pool.add(numbered(2));
  const auto parsed = pool.finish();
  ASSERT_EQ(parsed.size(), 3u);
  EXPECT_EQ(parsed[0].message_id, "m1@a.test");
  EXPECT_TRUE(parsed[1].incomplete);
  EXPECT_TRUE(parsed[1].read);
  EXPECT_TRUE(parsed[1].starred);
  EXPECT_EQ(parsed[2].message_id, "m2@a.test");
}

// A fetch that fails half-way drops the pool without finishing it.
TEST(ImapParsePool, APoolDroppedWithWorkWaitingEnds) {
  ParsePool pool("INBOX", FolderRole::Inbox, 0, 2);
  for (std::uint32_t uid = 1; uid <= 30; ++uid) pool.add(numbered(uid));
}

}  // namespace
