/*
 * Tests the pure record helpers: the Message-ID to UUID derivation and the FNV-1a hash it rests
 * on, the UUID for raw messages, the stripping of subject prefixes and angle brackets, contact
 * labels, declared attachments, the folder role tables and the minute clock. Most tests are case
 * tables checked in a loop, with each case's name streamed into the failure message so a failing
 * row can be found.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "records/clock.hpp"
#include "records/folder_role.hpp"
#include "records/message.hpp"
#include "records/message_id.hpp"
#include "records/subject.hpp"

namespace {

using namespace std::string_view_literals;

// Outer whitespace (spaces, tabs, CR LF) and any number of surrounding bracket pairs are removed
// before hashing, so all five spellings must give one UUID.
TEST(MessageUuid, DerivesTheSameIdFromEveryBracketingOfAnIdentifier) {
  struct Case {
    std::string_view name;
    std::string_view message_id;
  };
  const Case cases[] = {
      {"bare", "abc"},
      {"one pair", "<abc>"},
      {"one pair with spaces around", "  <abc>  "},
      {"two pairs with spaces around", " <<abc>> "},
      {"tabs and line breaks around", "\t<<abc>>\r\n"},
  };
  for (const Case& c : cases) {
    // The fixed expected string pins the whole derivation, so any change to the normalisation or
    // the hash changes it.
    EXPECT_EQ(mail::message_uuid(c.message_id).to_string(), "e71fa219-0541-574b-849d-e539a904eff8")
        << c.name;
  }
}

TEST(MessageUuid, KeepsWhitespaceInsideTheBrackets) {
  // Only outer whitespace is trimmed: spaces inside the brackets stay in the hashed identifier, so
  // the result differs from the bare form.
  EXPECT_NE(mail::message_uuid("< abc >"), mail::message_uuid("abc"));
}

// Hashing no bytes must return the basis unchanged, for either basis; the one-byte case pins the
// per-byte step.
TEST(MessageUuid, HashesWithFnv1a) {
  struct Case {
    std::string_view name;
    std::string_view bytes;
    std::uint64_t basis;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {"empty input gives the basis", "", 0xcbf29ce484222325ULL, 0xcbf29ce484222325ULL},
      {"one byte", "a", 0xcbf29ce484222325ULL, 0xaf63dc4c8601ec8cULL},
      {"other basis, empty", "", 0x0102030405060708ULL, 0x0102030405060708ULL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mail::fnv1a_64(c.bytes, c.basis), c.expected) << c.name;
  }
}

TEST(RawMessageUuid, IsStableAndDiffersFromTheMessageIdForm) {
  const std::string raw = "Subject: x\n\nbody";
  EXPECT_EQ(mail::raw_message_uuid(raw), mail::raw_message_uuid(raw));
  EXPECT_NE(mail::raw_message_uuid(raw), mail::raw_message_uuid(raw + " "));
  // The same raw text hashed as a Message-ID must give another UUID, so the two forms never
  // collide on equal input.
  EXPECT_NE(mail::raw_message_uuid(raw), mail::message_uuid(raw));
  // The same construction as message_uuid over "\0raw\0" followed by the raw bytes.
  const std::string prefixed = std::string("\0raw\0"sv) + raw;
  EXPECT_EQ(mail::raw_message_uuid(raw), mail::message_uuid(prefixed));
}

// Re, Fwd and Fw are matched in any letter case, need their colon, count only at the start and are
// stripped repeatedly; Unicode spaces such as U+00A0 and U+2003 after a prefix are removed, and
// bytes that are not valid UTF-8 are kept as they are.
TEST(StripSubjectPrefixes, CutsStackedReplyAndForwardPrefixes) {
  struct Case {
    std::string_view name;
    std::string_view subject;
    std::string_view expected;
  };
  const Case cases[] = {
      {"three mixed prefixes", "Re: FWD: re:Budget", "Budget"},
      {"three stacked, other cases", "Fwd: RE: fw: Hello", "Hello"},
      {"prefix needs its colon", "Reply", "Reply"},
      {"only a prefix", "RE:", ""},
      {"surrounding whitespace", "  Re:   Plans  ", "Plans"},
      {"prefix later in the text stays", "Plans Re: later", "Plans Re: later"},
      {"unicode whitespace after the prefix", "Re:\u00a0Caf\u00e9", "Caf\u00e9"},
      {"unicode whitespace before bytes that are not UTF-8", "Re:\u00a0Caf\xe9", "Caf\xe9"},
      {"prefixes stacked with unicode whitespace", "Re:\u00a0Fwd:\u2003fw:\u00a0Hi", "Hi"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mail::strip_subject_prefixes(c.subject), c.expected) << c.name;
  }
  mail::MailMessage message;
  message.subject = "Fwd: RE: fw: Hello";
  // thread_subject applies the same stripping to a message's subject.
  EXPECT_EQ(mail::thread_subject(message), "Hello");
}

// Unlike message_uuid, spaces inside the brackets are trimmed here, and an identifier that ends up
// empty becomes nullopt rather than an empty string.
TEST(StripAngleBrackets, NormalizesIdentifiers) {
  struct Case {
    std::string_view name;
    std::optional<std::string_view> input;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"absent stays absent", std::nullopt, std::nullopt},
      {"one pair", "<a@b>", "a@b"},
      {"repeated brackets and spaces", "  << a@b >> ", "a@b"},
      {"only brackets", "<<>>", std::nullopt},
      {"only whitespace", " \t ", std::nullopt},
      {"bare", "a@b", "a@b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mail::strip_angle_brackets(c.input), c.expected) << c.name;
  }
}

// An empty name becomes absent and label() falls back to the address. display() keeps the "name
// <address>" form even when the address is empty, and a name of only spaces counts as a name.
TEST(Contact, EmptyNamesAreAbsentAndLabelsFallBackToTheAddress) {
  struct Case {
    std::string_view name;
    mail::Contact contact;
    std::optional<std::string> expected_name;
    std::string_view label;
    std::string_view display;
  };
  const Case cases[] = {
      {"named", mail::Contact::make("Ann", "ann@x.org"), "Ann", "Ann", "Ann <ann@x.org>"},
      {"empty name", mail::Contact::make("", "ann@x.org"), std::nullopt, "ann@x.org", "ann@x.org"},
      {"owned parts", mail::Contact::from_parts("", "b@x.org"), std::nullopt, "b@x.org", "b@x.org"},
      {"address only", mail::Contact::from_address("c@x.org"), std::nullopt, "c@x.org", "c@x.org"},
      {"name without address", mail::Contact::make("Ann", ""), "Ann", "Ann", "Ann <>"},
      {"whitespace name is kept", mail::Contact::make(" ", "d@x.org"), " ", " ", "  <d@x.org>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.contact.name, c.expected_name) << c.name;
    EXPECT_EQ(c.contact.label(), c.label) << c.name;
    EXPECT_EQ(c.contact.display(), c.display) << c.name;
  }
}

TEST(MailAttachment, DeclaredAttachmentsHaveNoContent) {
  // A declared attachment records its size (2048) but carries no bytes and is marked not
  // downloaded.
  const auto a = mail::MailAttachment::declared("plan.pdf", "application/pdf", 2048);
  EXPECT_EQ(a.size, 2048u);
  EXPECT_TRUE(a.content.empty());
  EXPECT_FALSE(a.downloaded);
}

// Starred maps to the INBOX server mailbox like Inbox, so two roles share a server mailbox.
// Parsing accepts only the exact lowercase key.
TEST(FolderRole, KeysNamesAndMailboxesRoundTrip) {
  struct Case {
    mail::FolderRole role;
    std::string_view key;
    std::string_view display;
    std::string_view mailbox;
  };
  const Case cases[] = {
      {mail::FolderRole::Inbox, "inbox", "Inbox", "INBOX"},
      {mail::FolderRole::Starred, "starred", "Starred", "INBOX"},
      {mail::FolderRole::Sent, "sent", "Sent", "Sent"},
      {mail::FolderRole::Drafts, "drafts", "Drafts", "Drafts"},
      {mail::FolderRole::Archive, "archive", "Archive", "Archive"},
      {mail::FolderRole::Trash, "trash", "Trash", "Trash"},
      {mail::FolderRole::Junk, "junk", "Junk", "Junk"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mail::folder_key(c.role), c.key);
    EXPECT_EQ(mail::folder_display_name(c.role), c.display);
    EXPECT_EQ(mail::folder_server_mailbox(c.role), c.mailbox);
    EXPECT_EQ(mail::parse_folder_role(c.key), c.role);
  }
  // Display names, server mailbox names, padded keys, the empty string and unknown keys all parse
  // to nullopt.
  for (std::string_view bad : {"Inbox", " inbox", "inbox ", "INBOX", "", "spam"}) {
    EXPECT_EQ(mail::parse_folder_role(bad), std::nullopt) << bad;
  }
}

TEST(UnixMinutes, IsTheCurrentMinute) {
  // Whole minutes since the epoch, rounded down.
  const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count() /
                      60;
  const std::int64_t now = mail::unix_minutes();
  EXPECT_GE(now, before);
  // The minute can roll over between the two reads, so the expected value may be one higher.
  EXPECT_LE(now, before + 1);
}

}  // namespace
