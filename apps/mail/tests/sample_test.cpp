/*
 * Tests the sample mailbox and accounts that the sample state is built from: 15 messages with
 * fixed ages against kSampleClock, their folders, read and starred flags, the thread they form,
 * their attachments and the one HTML body. The Sample helper refers to each message by its 1-based
 * place in the store's insertion order, so each expectation names messages by number and survives
 * the fresh ids that record messages get on every build. Some tests change state.search_query or
 * the folder and then check visible_rows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "records/subject.hpp"
#include "sample/sample_mailbox.hpp"
#include "sample/sample_record.hpp"

namespace {

using mail::FolderRole;
using mail::MailMessage;
using mail::MailState;
using mail::sample::kSampleClock;

// Message n of the sample is the n-th inserted.
struct Sample {
  // Built once per test from sample_mail_state with a null argument; tests that change it take a
  // non-const Sample.
  MailState state = mail::sample::sample_mail_state(nullptr);

  const MailMessage& msg(std::size_t n) const {
    // n is 1-based: msg(1) is order().at(0). at() throws std::out_of_range for n = 0 (n - 1 wraps
    // around) and for n above 15.
    return *state.store().get(state.store().order().at(n - 1));
  }
  std::size_t number_of(const base::Uuid& id) const {
    const auto& order = state.store().order();
    // Gives the 1-based place; an id missing from the order gives size + 1, here 16.
    return static_cast<std::size_t>(std::ranges::find(order, id) - order.begin()) + 1;
  }
  std::vector<std::size_t> numbers(const std::vector<mail::MessageRow>& rows) const {
    std::vector<std::size_t> out;
    for (const mail::MessageRow& row : rows) out.push_back(number_of(row.id));
    return out;
  }
};

// The selection is message 3, the newest in the thread, and it stays unread: building the sample
// opens nothing and marks nothing read.
TEST(SampleState, OpensOnTheInboxWithTheThreadsNewestMessageSelectedAndUnread) {
  const Sample s;
  EXPECT_EQ(s.state.now_minutes, 29'713'805);
  EXPECT_EQ(s.state.store().size(), 15u);
  EXPECT_EQ(s.state.folder, FolderRole::Inbox);
  ASSERT_TRUE(s.state.selected);
  EXPECT_EQ(s.number_of(*s.state.selected), 3u);
  EXPECT_FALSE(s.msg(3).read);
  EXPECT_FALSE(s.state.previewing);
  EXPECT_TRUE(s.state.requests.empty());
  EXPECT_TRUE(s.state.bulk_selection.empty());
}

TEST(SampleState, FolderCountsAndTheInboxOrder) {
  const Sample s;
  struct Case {
    FolderRole role;
    std::size_t messages;
    std::size_t unread;
  };
  const Case cases[] = {
      {FolderRole::Inbox, 11, 6}, {FolderRole::Starred, 3, 1}, {FolderRole::Sent, 2, 0},
      {FolderRole::Drafts, 0, 0}, {FolderRole::Archive, 1, 0}, {FolderRole::Trash, 0, 0},
      {FolderRole::Junk, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(mail::folder_key(c.role));
    EXPECT_EQ(s.state.store().message_count(c.role), c.messages);
    EXPECT_EQ(s.state.store().unread_count(c.role), c.unread);
  }
  const auto rows = s.state.visible_rows();
  // Nine rows for eleven Inbox messages: row 3 is message 3, standing for its three-message
  // conversation, so messages 1 and 2 get no rows of their own.
  EXPECT_EQ(s.numbers(rows), (std::vector<std::size_t>{6, 4, 13, 3, 15, 5, 14, 8, 7}));
  EXPECT_EQ(rows[3].count, 3u);
  std::vector<std::size_t> unread;
  // Goes over the store directly, not the rows, so unread messages hidden inside the thread would
  // also be counted.
  for (std::size_t n = 1; n <= 15; ++n) {
    if (s.msg(n).folder == FolderRole::Inbox && !s.msg(n).read) unread.push_back(n);
  }
  EXPECT_EQ(unread, (std::vector<std::size_t>{3, 4, 6, 8, 13, 15}));

  std::vector<std::size_t> starred;
  for (const MailMessage* m : s.state.store().messages_in_folder(FolderRole::Starred)) {
    EXPECT_EQ(m->folder, FolderRole::Inbox);
    starred.push_back(s.number_of(m->id));
  }
  std::ranges::sort(starred);
  EXPECT_EQ(starred, (std::vector<std::size_t>{1, 5, 15}));
}

TEST(SampleState, DatesAreFixedAgainstTheSampleClock) {
  const Sample s;
  // Ages in minutes, in insertion order: message n is dated kSampleClock - ages[n-1], so message
  // 3, at 38 minutes, is newer than messages 1 (143) and 2 (107).
  const std::int64_t ages[] = {143, 107, 38,     14,  300, 3,   1'560, 540,
                               50,  270, 12'960, 420, 30,  420, 52};
  for (std::size_t n = 1; n <= 15; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(s.msg(n).date, kSampleClock - ages[n - 1]);
  }
  // 12,960 minutes / 1,440 minutes a day = 9 days for message 11.
  EXPECT_EQ((kSampleClock - s.msg(11).date) / (24 * 60), 9);
}

TEST(SampleState, SearchForSpatialFindsTheThreadTheAnswerAndTheNewsletter) {
  Sample s;
  s.state.search_query = "spatial";
  // With a query the rows list messages 1, 2 and 3 separately, not as one thread row, and include
  // message 9, which sits in Sent.
  std::vector<std::size_t> found = s.numbers(s.state.visible_rows());
  std::ranges::sort(found);
  EXPECT_EQ(found, (std::vector<std::size_t>{1, 2, 3, 9, 15}));
}

TEST(SampleState, ThreadLinksSubjectsAndTheSentAnswerStandsAlone) {
  Sample s;
  ASSERT_TRUE(s.msg(1).message_id);
  EXPECT_EQ(s.msg(2).in_reply_to, s.msg(1).message_id);
  EXPECT_EQ(s.msg(3).in_reply_to, s.msg(1).message_id);
  EXPECT_NE(s.msg(2).message_id, s.msg(3).message_id);
  for (const std::size_t n : {2u, 3u, 9u}) EXPECT_EQ(s.msg(n).subject, "Re: " + s.msg(1).subject);
  EXPECT_EQ(s.msg(10).subject, "Re: " + s.msg(5).subject);
  EXPECT_TRUE(s.msg(7).subject.starts_with("Re: [PATCH"));
  EXPECT_TRUE(s.msg(8).subject.starts_with("Invitation:"));
  EXPECT_EQ(s.msg(2).to.size(), 2u);
  for (const std::size_t n : {4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u}) {
    // Record messages 4 to 12 carry neither header, so message 9 has an Re: subject but no link to
    // message 1.
    EXPECT_FALSE(s.msg(n).message_id || s.msg(n).in_reply_to) << n;
  }
  for (const std::size_t n : {13u, 14u, 15u}) {
    EXPECT_TRUE(s.msg(n).message_id) << n;
    EXPECT_EQ(s.msg(n).folder, FolderRole::Inbox);
  }
  EXPECT_FALSE(s.msg(9).message_id);
  s.state.select_folder(FolderRole::Sent);
  // In Sent, messages 9 and 10 each form their own row with count 1.
  EXPECT_EQ(s.numbers(s.state.visible_rows()), (std::vector<std::size_t>{9, 10}));
  EXPECT_TRUE(std::ranges::all_of(s.state.visible_rows(),
                                  [](const mail::MessageRow& r) { return r.count == 1; }));
}

TEST(SampleState, OnlyTheIngestedPdfIsDownloaded) {
  const Sample s;
  struct Case {
    std::size_t n;
    std::string filename;
    std::string mime;
    std::uint64_t size;
    bool downloaded;
  };
  const Case cases[] = {
      {3, "rollout-gantt.pdf", "application/pdf", 184'320, false},
      {4, "build-4821.log", "text/plain", 28'716, false},
      {5, "trajectory.csv", "text/csv", 9'204, false},
      {8, "invite.ics", "text/calendar", 1'842, false},
      {11, "onboarding.pdf", "application/pdf", 512'000, false},
      {14, "spanning-tree.pdf", "application/pdf", 46, true},
  };
  std::size_t with_attachments = 0;
  // Counts messages with any attachment, so a seventh message with one would fail here even though
  // the table has six rows.
  for (std::size_t n = 1; n <= 15; ++n) with_attachments += !s.msg(n).attachments.empty();
  EXPECT_EQ(with_attachments, std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filename);
    ASSERT_EQ(s.msg(c.n).attachments.size(), 1u);
    const mail::MailAttachment& a = s.msg(c.n).attachments[0];
    EXPECT_EQ(a.filename, c.filename);
    EXPECT_EQ(a.mime, c.mime);
    EXPECT_EQ(a.size, c.size);
    EXPECT_EQ(a.downloaded, c.downloaded);
    // Only a downloaded attachment holds its bytes, exactly its declared size (46 for message 14).
    EXPECT_EQ(a.content.size(), c.downloaded ? c.size : 0u);
  }
  EXPECT_TRUE(s.msg(14).attachments[0].content.starts_with("%PDF-"));
}

TEST(SampleState, OnlyTheNewsletterHasHtmlAndNothingHasLabelsOrCc) {
  const Sample s;
  for (std::size_t n = 1; n <= 15; ++n) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(s.msg(n).labels.empty());
    EXPECT_TRUE(s.msg(n).cc.empty());
    EXPECT_EQ(s.msg(n).html_body.has_value(), n == 15);
    EXPECT_FALSE(s.msg(n).text_body.empty());
  }
  const std::string& html = *s.msg(15).html_body;
  for (const char* part : {"<h1>", "width=\"1\"", "<b>", "<li>", "<blockquote>", "<a href"}) {
    EXPECT_NE(html.find(part), std::string::npos) << part;
  }
  std::size_t items = 0;
  // Resuming at at + 1 counts each "<li>" once without matching it again.
  for (auto at = html.find("<li>"); at != std::string::npos; at = html.find("<li>", at + 1)) {
    ++items;
  }
  EXPECT_EQ(items, 3u);
}

TEST(SampleState, RecordMessagesGetFreshIdsOnEveryBuild) {
  const mail::MailStore first = mail::sample::build_sample_mailbox();
  const mail::MailStore second = mail::sample::build_sample_mailbox();
  // Record messages (the first 12) get a fresh id on every build, even messages 1 to 3, which
  // carry Message-IDs.
  for (std::size_t i = 0; i < 12; ++i) EXPECT_NE(first.order()[i], second.order()[i]) << i + 1;
  // The ingested messages take their ids from their Message-IDs.
  for (std::size_t i = 12; i < 15; ++i) EXPECT_EQ(first.order()[i], second.order()[i]) << i + 1;
}

TEST(SampleState, SampleMessageFillsOnlyTheRecordsFields) {
  // Only the fields given in the record are filled: the date comes from the age, the id is newly
  // made and not nil, and starred, the headers and the HTML body stay at their defaults.
  const MailMessage m =
      mail::sample::sample_message({.from = mail::Contact::make("A", "a@example.com"),
                                    .to = {mail::Contact::make("", "b@example.com")},
                                    .subject = "S",
                                    .body = "B",
                                    .age = 60,
                                    .read = true,
                                    .folder = FolderRole::Junk});
  EXPECT_EQ(m.date, kSampleClock - 60);
  EXPECT_TRUE(m.read);
  EXPECT_FALSE(m.starred);
  EXPECT_EQ(m.folder, FolderRole::Junk);
  EXPECT_FALSE(m.message_id || m.in_reply_to || m.html_body);
  EXPECT_EQ(m.to.size(), 1u);
  EXPECT_FALSE(m.id.is_nil());
}

// Both accounts use password authentication with TLS on IMAP port 993. They differ in SMTP port
// (465 and 587), collapsed state and avatar seed, and the first is the active one.
TEST(SampleAccounts, TwoPasswordAccountsTheFirstCurrent) {
  const mail::AccountList accounts = mail::sample::sample_accounts();
  ASSERT_EQ(accounts.entries.size(), 2u);
  ASSERT_EQ(accounts.active(), &accounts.entries[0]);
  const mail::AccountEntry& own = accounts.entries[0];
  const mail::AccountEntry& work = accounts.entries[1];
  EXPECT_EQ(own.config.display_name, "You");
  EXPECT_FALSE(own.collapsed);
  EXPECT_EQ(own.avatar_seed, 0);
  EXPECT_TRUE(work.collapsed);
  EXPECT_EQ(work.avatar_seed, 3);
  EXPECT_EQ(own.config.smtp_port, 465);
  EXPECT_EQ(work.config.smtp_port, 587);
  EXPECT_NE(own.config.email, work.config.email);
  for (const mail::AccountEntry& e : accounts.entries) {
    SCOPED_TRACE(e.id);
    EXPECT_EQ(e.id, e.config.email);
    EXPECT_EQ(e.config.username, e.config.email);
    EXPECT_EQ(e.config.imap_port, 993);
    EXPECT_TRUE(e.config.imap_tls && e.config.smtp_tls);
    EXPECT_EQ(e.config.auth, mail::AccountAuth::Password);
    EXPECT_EQ(e.config.password.size(), 8u);
    EXPECT_FALSE(e.config.imap_host.empty() || e.config.smtp_host.empty());
  }
  const Sample s;
  // The sample store is bound to the first account's configuration.
  EXPECT_EQ(s.state.store().account(), own.config);
}

}  // namespace
