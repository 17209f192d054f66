/*
 * Tests apply_mail_action by building a Document with the helpers below, applying one action
 * variant, and reading the result back through the doc accessors. with_messages commits its setup.
 * Several cases take get_heads before the action and compare it afterwards, so an action that is
 * refused or has nothing to do must also leave the document unwritten. The cases cover several
 * rules: per-message actions keep at most 256 ids, moves accept only exact folder keys, and purge
 * is all-or-nothing within Trash. Label, folder and draft text is sanitised before it is stored.
 */
#include <gtest/gtest.h>

#include <functional>

#include "doc/local_store.hpp"
#include "mail_actions/apply_action.hpp"

namespace {

using mail::FolderRole;
using mail::MailAction;
using zelk_document::Document;
namespace action = mail::action;
namespace doc = mail::doc;

// The same helper seeds the document and queries it, so ids always match; id(3) is "msg-3".
std::string id(int n) {
  return "msg-" + std::to_string(n);
}

// A document holding messages msg-0 .. msg-(n-1), present, in `folder`.
Document with_messages(int n, FolderRole folder = FolderRole::Inbox) {
  Document d;
  for (int i = 0; i < n; ++i) {
    doc::mark_message_present(d, id(i));
    doc::set_message_folder(d, id(i), folder);
  }
  // Committing the seeded state means a heads snapshot taken right after setup changes only if the
  // action under test writes something.
  d.commit();
  return d;
}

// Walks ROOT, then "messages", then the message's entry. A missing map, a missing entry or a
// missing "purged" field all count as not purged, so untouched ids read false.
bool is_purged(const Document& d, std::string_view message) {
  const auto messages = doc::get_map(d, zelk_document::ROOT, "messages");
  const auto entry = messages ? doc::get_map(d, *messages, message) : std::nullopt;
  return entry && doc::get_bool(d, *entry, "purged") == true;
}

// Half-open range: ids(0, 2) gives msg-0 and msg-1.
std::vector<std::string> ids(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i < to; ++i) out.push_back(id(i));
  return out;
}

// The first action gets "  msg-0 ", "msg-0", "" and "missing". Trimming makes the first two one
// id, the blank is dropped, and the absent id gets no flags entry, so only msg-0 is marked read.
TEST(ApplyMailAction, PerMessageActionsTouchOnlyBoundedPresentIds) {
  Document d = with_messages(2);
  ASSERT_TRUE(mail::actions::apply_mail_action(
      action::SetRead{{"  " + id(0) + " ", id(0), "", "missing"}, true}, d));
  EXPECT_EQ(doc::message_read(d, id(0)), true);
  EXPECT_EQ(doc::message_read(d, id(1)), std::nullopt);
  EXPECT_FALSE(doc::find_message_flags(d, "missing"));

  // 300 ids, but only the first 256 are applied, so msg-255 is starred and msg-256 is left unset.
  Document many = with_messages(300);
  ASSERT_TRUE(mail::actions::apply_mail_action(action::SetStarred{ids(0, 300), true}, many));
  EXPECT_EQ(doc::message_starred(many, id(255)), true);
  EXPECT_EQ(doc::message_starred(many, id(256)), std::nullopt);
}

TEST(ApplyMailAction, MoveOnlyToAFolderAMessageCanLiveIn) {
  struct Case {
    const char* folder;
    FolderRole expected;
  };
  // Only the exact lowercase key "archive" moves the message. The capitalised "Trash", the
  // "starred" view and an empty key all leave it in Inbox.
  const Case cases[] = {
      {"archive", FolderRole::Archive},
      {"Trash", FolderRole::Inbox},    // keys are exact
      {"starred", FolderRole::Inbox},  // a view, not a folder
      {"", FolderRole::Inbox},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    Document d = with_messages(1);
    const auto heads = d.get_heads();
    ASSERT_TRUE(mail::actions::apply_mail_action(action::Move{{id(0)}, c.folder}, d));
    EXPECT_EQ(doc::message_folder(d, id(0)), c.expected);
    // A refused move still reports success, so the unchanged heads are what show that nothing was
    // written.
    if (c.expected == FolderRole::Inbox) {
      EXPECT_EQ(d.get_heads(), heads);
    }
  }
}

TEST(ApplyMailAction, PurgeNeedsEveryIdPresentInTrash) {
  struct Case {
    const char* name;
    std::function<Document()> setup;
    std::vector<std::string> ids;
    bool succeeds;
    int purged;  // msg-0 .. msg-(purged-1) are purged afterwards, no others
  };
  // msg-0 stays in Trash and msg-1 is moved to Archive after the commit, so a purge touching msg-1
  // must fail.
  const auto trash_and_archive = [] {
    Document d = with_messages(2, FolderRole::Trash);
    doc::set_message_folder(d, id(1), FolderRole::Archive);
    return d;
  };
  // The message is never marked present; the case expects success, so a flags entry carrying a
  // folder counts as presence.
  const auto flags_only_trash = [] {
    Document d;
    doc::set_message_folder(d, id(0), FolderRole::Trash);  // present through its flags entry
    return d;
  };
  const Case cases[] = {
      {"one in Archive", trash_and_archive, {id(1)}, false, 0},
      {"two in Trash", [] { return with_messages(2, FolderRole::Trash); }, ids(0, 2), true, 2},
      {"Trash plus an absent id",
       [] { return with_messages(1, FolderRole::Trash); },
       {id(0), "absent"},
       false,
       0},
      {"Trash plus one in Archive", trash_and_archive, ids(0, 2), false, 0},
      {"empty list", [] { return with_messages(1, FolderRole::Trash); }, {}, false, 0},
      {"only blank ids", [] { return with_messages(1, FolderRole::Trash); }, {" ", ""}, false, 0},
      {"no folder recorded",
       [] {
         Document d;
         doc::mark_message_present(d, id(0));
         return d;
       },
       {id(0)},
       false,
       0},
      {"present through flags only", flags_only_trash, {id(0)}, true, 1},
      {"300 in Trash purges the first 256", [] { return with_messages(300, FolderRole::Trash); },
       ids(0, 300), true, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document d = c.setup();
    const auto heads = d.get_heads();
    const auto result = mail::actions::apply_mail_action(action::Purge{c.ids}, d);
    EXPECT_EQ(result.has_value(), c.succeeds);
    // Every failure case must return the same error text and leave the heads untouched, including
    // the mixed lists where some ids alone would qualify.
    if (!c.succeeds) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().text(),
                "every message must still be present in Trash before permanent deletion");
      EXPECT_EQ(d.get_heads(), heads);  // nothing written
    }
    // All 300 ids are checked in every case. For example, purged = 2 expects msg-0 and msg-1
    // purged and msg-2 onward not; the 300-id case stops at msg-255.
    for (int i = 0; i < 300; ++i) EXPECT_EQ(is_purged(d, id(i)), i < c.purged) << id(i);
  }
}

// "\x07 ok \x01" is trimmed first, so its inner spaces survive and the controls are then removed,
// giving " ok ". 200 L's are cut to 128. "\x01\x02" sanitises to nothing and adds no label.
TEST(ApplyMailAction, LabelsAreSanitisedBeforeUse) {
  Document d = with_messages(1);
  ASSERT_TRUE(mail::actions::apply_mail_action(action::AddLabel{{id(0)}, "\x07 ok \x01"}, d));
  ASSERT_TRUE(
      mail::actions::apply_mail_action(action::AddLabel{{id(0)}, std::string(200, 'L')}, d));
  ASSERT_TRUE(mail::actions::apply_mail_action(action::AddLabel{{id(0)}, "\x01\x02"}, d));
  EXPECT_EQ(doc::read_text_list(d, doc::message_labels(d, id(0))),
            (std::vector<std::string>{" ok ", std::string(128, 'L')}));
  // Removal sanitises its raw label the same way, so it finds and removes " ok ".
  ASSERT_TRUE(mail::actions::apply_mail_action(action::RemoveLabel{{id(0)}, "\x07 ok \x01"}, d));
  EXPECT_EQ(doc::read_text_list(d, doc::message_labels(d, id(0))),
            (std::vector<std::string>{std::string(128, 'L')}));
}

TEST(ApplyMailAction, FolderActionsBoundIdsAndNames) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    MailAction action;
    Pairs expected;
  };
  const std::string long_name(200, 'n');
  const Case cases[] = {
      {"name cut to 96", action::CreateFolder{"f", long_name}, {{"f", std::string(96, 'n')}}},
      {"name of spaces and tabs", action::CreateFolder{"f", " \t \t"}, {}},
      {"id of 129 characters", action::CreateFolder{std::string(129, 'i'), "Name"}, {}},
      {"id of 128 characters",
       action::CreateFolder{std::string(128, 'i'), "Name"},
       {{std::string(128, 'i'), "Name"}}},
      {"id is a role key", action::CreateFolder{"inbox", "Mine"}, {}},
      {"id is the starred key", action::CreateFolder{"starred", "Mine"}, {}},
      {"id with a line feed", action::CreateFolder{"a\nb", "Mine"}, {}},
      {"id with U+0085", action::CreateFolder{"a\u0085b", "Mine"}, {}},
      {"id padded with spaces is kept as given",
       action::CreateFolder{" f ", "Mine"},
       {{" f ", "Mine"}}},
      {"name on two lines", action::CreateFolder{"f", "Tax\n2026"}, {{"f", "Tax 2026"}}},
  };
  // Each case starts from an empty Document and must report success even when it creates nothing,
  // so a rejection shows only as an absent folder.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document d;
    ASSERT_TRUE(mail::actions::apply_mail_action(c.action, d));
    EXPECT_EQ(doc::list_folders(d), c.expected);
  }

  Document d;
  doc::create_folder(d, "f", "Old");
  // The new name is trimmed to "New". Renaming the unknown id "g" succeeds without creating a
  // folder.
  ASSERT_TRUE(mail::actions::apply_mail_action(action::RenameFolder{"f", "  New  "}, d));
  ASSERT_TRUE(mail::actions::apply_mail_action(action::RenameFolder{"g", "Ghost"}, d));
  EXPECT_EQ(doc::list_folders(d), (Pairs{{"f", "New"}}));
  // A 129-character id is over the limit, so nothing is deleted and one folder remains.
  ASSERT_TRUE(mail::actions::apply_mail_action(action::DeleteFolder{std::string(129, 'f')}, d));
  EXPECT_EQ(doc::list_folders(d).size(), 1u);
  ASSERT_TRUE(mail::actions::apply_mail_action(action::DeleteFolder{"f"}, d));
  EXPECT_TRUE(doc::list_folders(d).empty());
}

TEST(ApplyMailAction, SaveDraftBoundsEveryField) {
  mail::DraftData in;
  in.to = " a@x.com\nb@y.com ";
  in.subject = "Hello\nworld";
  in.body = "a\tb\nc\rd\ve\u0085f";
  in.html_body = "\x01";
  in.calendar_ics = "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n";  // fails the invitation check
  in.attachments = {{"nope", "a.txt", "text/plain", 1}};
  Document d;
  ASSERT_TRUE(mail::actions::apply_mail_action(action::SaveDraft{in}, d));
  const mail::DraftData out = doc::load_draft(d);
  EXPECT_EQ(out.to, "a@x.com b@y.com");
  EXPECT_EQ(out.subject, "Hello world");
  // The body is multi-line, so TAB, LF and CR stay, while VT and NEL are dropped. The subject and
  // recipients are single-line, so their line feeds become spaces.
  EXPECT_EQ(out.body, "a\tb\nc\rdef");
  EXPECT_EQ(out.html_body, "");  // present even when empty after sanitising
  EXPECT_EQ(out.calendar_ics, std::nullopt);
  EXPECT_TRUE(out.attachments.empty());

  // 1000 characters are stored as the first 998.
  in.subject = std::string(1000, 's');
  ASSERT_TRUE(mail::actions::apply_mail_action(action::SaveDraft{in}, d));
  EXPECT_EQ(doc::load_draft(d).subject.size(), 998u);

  // Discarding with no draft saved still succeeds and leaves the default DraftData.
  Document empty;
  EXPECT_TRUE(mail::actions::apply_mail_action(action::DiscardDraft{}, empty));
  EXPECT_EQ(doc::load_draft(empty), mail::DraftData{});
}

}  // namespace
