/*
 * Assembles the sample MailStore and upserts all fifteen messages in one fixed order. Twelve are
 * written as SampleRecords dated against the fixed sample clock; three are raw texts run through
 * ingest::parse_message. Only the first three carry Message-IDs and In-Reply-To links, which lets
 * them form one conversation. sample_mail_state then wraps the store with the sample accounts,
 * fixes the state's clock and picks the opening selection from the thread view.
 */
#include "sample/sample_mailbox.hpp"

#include <string_view>
#include <utility>

#include "base/fatal.hpp"
#include "ingest/parse_message.hpp"
#include "sample/sample_raw_messages.hpp"
#include "sample/sample_record.hpp"

namespace mail::sample {
namespace {

// The project thread: the first message and the two replies to it.
constexpr std::string_view kThreadStart = "rollout-kickoff.4417@example.com";
constexpr std::string_view kThreadReply = "rollout-reply.4452@example.com";
// Both replies name kThreadStart as their In-Reply-To, so the thread hangs off the first message
// rather than forming a chain.
constexpr std::string_view kThreadSecondReply = "rollout-reply.4521@example.com";

// Replies use "Re: " plus this subject, which strip_subject_prefixes reduces back to this subject.
constexpr std::string_view kThreadSubject = "Spatial index rollout plan";

Contact you() {
  return Contact::make("Robin Hale", "robin@example.com");
}
Contact mara() {
  return Contact::make("Mara Lindqvist", "mara.lindqvist@example.com");
}
Contact tomasz() {
  return Contact::make("Tomasz Brenner", "tomasz.brenner@example.com");
}
Contact ines() {
  return Contact::make("Ines Achterberg", "ines.achterberg@example.com");
}
Contact priya() {
  return Contact::make("Priya Raman", "priya.raman@example.com");
}

// Adds the identity fields that sample_message leaves empty. References stays empty, so only
// In-Reply-To links a reply to its parent.
MailMessage linked(SampleRecord record, std::string_view message_id,
                   std::optional<std::string_view> in_reply_to) {
  MailMessage message = sample_message(std::move(record));
  message.message_id = std::string(message_id);
  if (in_reply_to) message.in_reply_to = std::string(*in_reply_to);
  return message;
}

// Parses one raw text as an Inbox message, passing kSampleClock - age as its date argument. It
// then sets read and starred from the caller, replacing whatever the parse produced.
MailMessage ingested(std::string_view raw, std::int64_t age, bool read, bool starred) {
  std::optional<MailMessage> message =
      ingest::parse_message(raw, kSampleClock - age, FolderRole::Inbox);
  // The raw texts are constants, so a parse failure is a program error and stops the run instead
  // of silently dropping a message.
  if (!message) base::fatal("a built-in sample message does not parse");
  message->read = read;
  message->starred = starred;
  return std::move(*message);
}

}  // namespace

MailStore build_sample_mailbox() {
  // The store gets the config of the account that sample_accounts marks current, which is the own
  // account at index 0.
  MailStore store(current_account_config(sample_accounts()));
  // Used by both replies and by the own answer in Sent; all of them reduce to kThreadSubject.
  const std::string re_thread = "Re: " + std::string(kThreadSubject);
  // Used as it stands for the Inbox message and with "Re: " in front for the answer in Sent.
  const std::string recheck = "Could you re-check the orbit numbers?";

  // 1-3: the project thread.
  store.upsert(linked({.from = mara(),
                       .to = {you()},
                       .subject = std::string(kThreadSubject),
                       .body = "Hi Robin,\n\nHere is the plan for rolling out the new spatial "
                               "index: staging next Monday, one region a day after that, and "
                               "a full switch-over by the end of the month.\n\nCould you own "
                               "the monitoring dashboards?\n\nMara",
                       .age = 143,
                       .read = true,
                       .starred = true},
                      kThreadStart, std::nullopt));
  // Age 107 gives date kSampleClock - 107, which is 36 minutes after the first message at age 143.
  store.upsert(linked({.from = tomasz(),
                       .to = {you(), mara()},
                       .subject = re_thread,
                       .body = "Sounds good. One region a day is fine for the API side; the "
                               "batch jobs need a day's notice before each step.\n\nTomasz",
                       .age = 107,
                       .read = true},
                      kThreadReply, kThreadStart));
  // Declared, so the attachment has its size of 184'320 bytes but empty content and downloaded
  // false.
  store.upsert(linked(
      {.from = ines(),
       .to = {you(), mara()},
       .attachments = {MailAttachment::declared("rollout-gantt.pdf", "application/pdf", 184'320)},
       .subject = re_thread,
       .body = "I put the steps into a Gantt chart (attached). The second week "
               "overlaps the storage migration, so I moved two regions back by "
               "a day.\n\nInes",
       .age = 38},
      kThreadSecondReply, kThreadStart));

  // 4-8: the rest of the Inbox from records.
  store.upsert(sample_message(
      {.from = Contact::make("Build Bot", "builds@ci.example.com"),
       .to = {you()},
       .attachments = {MailAttachment::declared("build-4821.log", "text/plain", 28'716)},
       .subject = "Build #4821 failed on main",
       .body = "Build #4821 failed at the test step.\n\n3 tests failed in the storage suite.\n"
               "The full log is attached.",
       .age = 14}));
  store.upsert(sample_message(
      {.from = priya(),
       .to = {you()},
       .attachments = {MailAttachment::declared("trajectory.csv", "text/csv", 9'204)},
       .subject = recheck,
       .body = "Hi Robin,\n\nThe transfer burn in row 212 of the attached table comes out 4% "
               "higher than my hand calculation. Could you run it through your script "
               "again?\n\nThanks,\nPriya",
       .age = 300,
       .read = true,
       .starred = true}));
  // Age 3 is the smallest among the twelve record-built messages, so this unread message has the
  // latest date among them.
  store.upsert(sample_message(
      {.from = Contact::make("Jonas Weller", "jonas.weller@example.com"),
       .to = {you()},
       .subject = "Coffee before the 3 o'clock?",
       .body = "Grab a coffee downstairs at 14:40 before the review? My treat.\n\nJonas",
       .age = 3}));
  // The "Re: " subject here is text only; no In-Reply-To is set.
  store.upsert(sample_message(
      {.from = Contact::make("Aiko Tanaka", "aiko.tanaka@example.com"),
       .to = {Contact::make("Storage developers", "storage-dev@lists.example.org")},
       .subject = "Re: [PATCH v2 3/5] cache: drop stale entries on resize",
       .body = "The resize path looks right now. Two nits:\n\n- the new helper could take a "
               "const reference\n- the comment above the loop still talks about the old "
               "limit\n\nWith those fixed:\nReviewed-by: Aiko Tanaka <aiko.tanaka@example.com>",
       .age = 1'560,
       .read = true}));
  store.upsert(sample_message(
      {.from = Contact::make("Team Calendar", "calendar@example.com"),
       .to = {you()},
       .attachments = {MailAttachment::declared("invite.ics", "text/calendar", 1'842)},
       .subject = "Invitation: Quarterly planning @ Thu 2 Jul 2026 10:00 - 11:30 (UTC)",
       .body = "Mara Lindqvist invited you to Quarterly planning.\n\nWhen: Thursday 2 July "
               "2026, 10:00 - 11:30 UTC\nWhere: Room 4B\n\nYes / Maybe / No",
       .age = 540}));

  // 9-10: the user's own answers.
  store.upsert(sample_message(
      {.from = you(),
       .to = {mara(), tomasz(), ines()},
       .subject = re_thread,
       .body = "Happy to own the dashboards. I'll have the latency and error panels ready "
               "before staging.\n\nRobin",
       .age = 50,
       .read = true,
       .folder = FolderRole::Sent}));
  // The "Re: " prefix makes its thread subject equal to recheck, the subject of the Inbox message
  // it answers.
  store.upsert(sample_message(
      {.from = you(),
       .to = {priya()},
       .subject = "Re: " + recheck,
       .body = "I get the same 4% - the table used the old mass figure. Fixed version "
               "coming tonight.\n\nRobin",
       .age = 270,
       .read = true,
       .folder = FolderRole::Sent}));

  // 11-12: Archive and Junk.
  store.upsert(sample_message(
      {.from = Contact::make("Lena Fischer", "lena.fischer@example.com"),
       .to = {you()},
       .attachments = {MailAttachment::declared("onboarding.pdf", "application/pdf", 512'000)},
       .subject = "Welcome aboard - onboarding notes",
       .body = "Welcome, Robin!\n\nThe attached notes cover accounts, the build setup and who "
               "to ask for what. Your first week is mostly reading and pairing.\n\nLena",
       .age = 12'960,
       .read = true,
       .folder = FolderRole::Archive}));
  store.upsert(sample_message(
      {.from = Contact::make("Prize Desk", "winner@lucky-prizes.example"),
       .to = {you()},
       .subject = "Congratulations! You have won a $500 gift card",
       .body = "Dear customer,\n\nYou were selected to receive a gift card. Confirm your "
               "details within 24 hours to claim it.",
       .age = 420,
       .folder = FolderRole::Junk}));

  // 13-15: complete messages through ingestion.
  store.upsert(ingested(kRawPlainMessage, 30, false, false));
  // The arguments after the text are age in minutes, read and starred. This message is read, and
  // the newsletter below is unread but starred.
  store.upsert(ingested(kRawAttachmentMessage, 420, true, false));
  store.upsert(ingested(kRawNewsletter, 52, false, true));
  return store;
}

MailState sample_mail_state(ImageStoreHandle images) {
  MailState state(sample_accounts(), build_sample_mailbox(), std::move(images));
  state.now_minutes = kSampleClock;
  const std::vector<MailThread> threads = state.thread_view();
  // Takes the first thread with two or more ids in thread_view's order, falling back to the first
  // thread.
  const auto first_with_replies =
      std::ranges::find_if(threads, [](const MailThread& t) { return t.ids.size() >= 2; });
  const auto chosen = first_with_replies != threads.end() ? first_with_replies : threads.begin();
  // When there is no thread, or the chosen thread has no ids, selected is left as it was.
  // Otherwise the thread's last id is selected, and its read flag is not touched.
  if (chosen != threads.end() && !chosen->ids.empty()) state.selected = chosen->ids.back();
  return state;
}

}  // namespace mail::sample
