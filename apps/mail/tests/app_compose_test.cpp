// The composer inside the window: the texts replies start with, the requests that open it, its
// scenes, the format preference, and sending and saving with the document's draft and its mirror
// in Drafts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "app/composer_prefill.hpp"
#include "app_fixture.hpp"
#include "base/atomic_file.hpp"
#include "doc/draft_store.hpp"
#include "draft_attachments/attachment_content.hpp"
#include "draft_attachments/attachment_rules.hpp"
#include "outgoing/recipients.hpp"
#include "scenes/launch_scenes.hpp"
#include "scenes/mail_launch_spec.hpp"
#include "support/poll.hpp"
#include "support/temp_dir.hpp"
#include "ui/hosts/headless_host.hpp"
#include "ui/launch/picker_answers.hpp"
#include "ui/launch/run.hpp"
#include "ui/launch/session.hpp"
#include "ui/services/scripted_picker.hpp"

namespace {

using app_fixture::make_app;
using mail::CommandKind;
using mail::DraftData;
using mail::EngineCommand;
using mail::EngineEvent;
using mail::FolderRole;
using mail::MailMessage;

constexpr const char* kMe = "me@example.test";
// A minimal invitation that a draft carries in calendar_ics. It is compared byte for byte after a
// save and after a send, so its CRLF line endings must come through unchanged.
const std::string kInvitation =
    "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:42@example.org\r\n"
    "END:VEVENT\r\nEND:VCALENDAR\r\n";

// Builds a message with a fresh random id, so every call adds a separate store entry, and with a
// fixed date. The body defaults to one plain line.
MailMessage message(std::string subject, mail::Contact from, std::string body = "Body line") {
  MailMessage m;
  m.id = base::Uuid::new_v4();
  m.from = std::move(from);
  m.subject = std::move(subject);
  m.text_body = std::move(body);
  m.date = 29'000'000;
  return m;
}

// --- The texts a reply, reply all and forward start with ---

TEST(ComposePrefill, ReplySubjectsKeepAnExistingPrefixOnlyAtTheVeryStart) {
  // One subject case. Its name is printed with any failing expectation, so the loop's output shows
  // which case broke.
  struct Case {
    const char* name;
    const char* subject;
    const char* expected;
  };
  // Traced: "Plan" gains "Re: ". "RE: Plan" is kept as it is, because an existing prefix counts in
  // any case. " re: Plan" starts with a blank, so its prefix is not at the very start and "Re: "
  // goes before the blank, leaving two spaces. An empty subject still gets "Re: " with its
  // trailing space.
  const Case cases[] = {
      {"plain subject", "Plan", "Re: Plan"},
      {"prefix in another case", "RE: Plan", "RE: Plan"},
      {"blank before the prefix", " re: Plan", "Re:  re: Plan"},
      {"empty subject", "", "Re: "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mail::app::reply_subject(message(c.subject, mail::Contact::from_address("a@x.test"))),
              c.expected)
        << c.name;
  }
  // A forward prefix in another case and a reply prefix after it are both replaced, so "fwd: Re:
  // Plan" becomes "Fwd: Plan".
  const MailMessage fwd = message("fwd: Re: Plan", mail::Contact::from_address("a@x.test"));
  EXPECT_EQ(mail::app::forward_subject(fwd), "Fwd: Plan");
}

TEST(ComposePrefill, AQuoteOfABodyStartingWithAnEmptyLineQuotesNothing) {
  // The body's first line is empty, so the quote ends with the attribution and a bare "> ". The
  // text of the second line does not appear. The quote opens with two newlines before "On ".
  const MailMessage m = message("S", mail::Contact::make("Ann", "ann@x.test"), "\nsecond line");
  const std::string quote = mail::app::reply_quote(m);
  EXPECT_TRUE(quote.starts_with("\n\nOn ")) << quote;
  EXPECT_TRUE(quote.ends_with(", Ann wrote:\n> ")) << quote;
}

TEST(ComposePrefill, ReplyAllCopiesEveryOtherRecipientOnceAndNeverTheUser) {
  MailMessage m = message("S", mail::Contact::make("Sender", "sender@x.test"));
  m.to = {mail::Contact::make("Me", "ME@example.test"), mail::Contact::make("Ann", "ann@x.test"),
          mail::Contact::make("Bo", "bo@x.test")};
  m.cc = {mail::Contact::make("ANN", "ANN@x.test"), mail::Contact::make("Sender", "sender@x.test"),
          mail::Contact::make("Nobody", "")};
  // The expected text also fixes the "Name <address>" form and the ", " separator.
  EXPECT_EQ(mail::app::reply_all_cc(m, kMe), "Ann <ann@x.test>, Bo <bo@x.test>");
}

// A name holding a comma or quotes must not split into a second, invalid recipient.
TEST(ComposePrefill, RecipientsReadBackToTheSameAddresses) {
  // The names hold a comma, quotes and angle brackets, and the last contact has no name. Three
  // parsed entries show that none was split or merged, and each address comes back unchanged and
  // in order.
  const std::vector<mail::Contact> people = {mail::Contact::make("Doe, Jane", "jane@x.test"),
                                             mail::Contact::make("\"Bob\" <b>", "bob@x.test"),
                                             mail::Contact::make("", "plain@x.test")};
  const auto parsed = mail::outgoing::parse_recipients(mail::app::contact_list_text(people));
  ASSERT_EQ(parsed.size(), 3u);
  EXPECT_EQ(parsed[0].address, "jane@x.test");
  EXPECT_EQ(parsed[1].address, "bob@x.test");
  EXPECT_EQ(parsed[2].address, "plain@x.test");
}

// A reply continues the parent's References (or, without them, its In-Reply-To) and ends with
// the parent's own id; identifiers that could not be written back are left out.
TEST(ComposePrefill, AReplyContinuesItsParentsThread) {
  // Traced: References a, b with id c give the chain a, b, c. Without References, the parent's
  // In-Reply-To b starts it: b, c. "b x" holds a blank, so it is skipped while c is still
  // appended. A parent without a Message-ID yields no parent and an empty chain, even with
  // References. An id holding a line break cannot go into a header, so both results stay empty.
  struct Case {
    const char* name;
    std::optional<std::string> message_id;
    std::optional<std::string> in_reply_to;
    std::vector<std::string> references;
    std::optional<std::string> expected_parent;
    std::vector<std::string> expected_chain;
  } cases[] = {
      {"root message", "c@x", std::nullopt, {}, "c@x", {"c@x"}},
      {"parent with References", "c@x", "b@x", {"a@x", "b@x"}, "c@x", {"a@x", "b@x", "c@x"}},
      {"parent with In-Reply-To only", "c@x", "b@x", {}, "c@x", {"b@x", "c@x"}},
      {"unwritable ancestor", "c@x", std::nullopt, {"a@x", "b x"}, "c@x", {"a@x", "c@x"}},
      {"parent without Message-ID", std::nullopt, "b@x", {"a@x"}, std::nullopt, {}},
      {"parent id that cannot be written", "c>\r\nX: y", std::nullopt, {}, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    // Every case starts from a fresh parent, so no field set for one case leaks into the next.
    MailMessage parent = message("S", mail::Contact::from_address("a@x.test"));
    parent.message_id = c.message_id;
    parent.in_reply_to = c.in_reply_to;
    parent.references = c.references;
    const mail::app::ReplyThread thread = mail::app::reply_thread(parent);
    EXPECT_EQ(thread.in_reply_to, c.expected_parent) << c.name;
    EXPECT_EQ(thread.references, c.expected_chain) << c.name;
  }
}

// --- The composer in the window, over an account with an engine ---

class ComposeAppTest : public ::testing::Test {
 public:
  // Members are built in declaration order: the directory, then the variable that points the
  // configuration root at it, and only then the app. The app therefore keeps its local settings
  // under this directory, and the format test reads mail-local.json from there.
  test_support::TempDir root;
  test_support::ScopedEnv env{"ZELK_CONFIG_ROOT", root.path().c_str()};
  // The state holds no messages and one account for the user's address.
  app_fixture::App a = started(make_app(state_fixture::state_of({}, kMe), true, std::nullopt));

  // Takes the app by value and returns it with flags_seeded set. The fixture's app and the
  // per-case apps of the account-removal test start from the same state this way.
  static app_fixture::App started(app_fixture::App a) {
    a.write([](mail::MailState& s) { s.flags_seeded = true; });
    return a;
  }

  // Pushes the request and applies queued operations at once. The composer reflects the request
  // when this returns, without waiting for a frame.
  void request(mail::AppRequest r) {
    a.write([&](mail::MailState& s) { s.push_request(std::move(r)); });
    a->apply_queued_operations();
  }
  // Replaces a composer field's whole value. ASSERT_EQ inside a void helper returns only from the
  // helper, so the calling test keeps running after the failure is recorded.
  void type(std::string_view field, std::string text) {
    ASSERT_EQ(a->composer().compose_command(field, zelk_ui::SetValue{std::move(text)}),
              mail::compose::ComposeOutcome::Handled);
  }
  // Opens a fresh composition before filling it, so calling this while another composition is open
  // or saved starts over with To, subject and a one-word body.
  void compose(std::string subject) {
    request({mail::AppRequest::ComposeNew{}});
    type("to", "Ann <ann@x.test>");
    type("subject", std::move(subject));
    type("body", "Hello");
  }
  // Sends what the composer holds and answers the engine's Send command.
  base::Uuid send() {
    // The status must change to the sending message at once, before the engine answers.
    a->send_message();
    EXPECT_EQ(a.status(), "Sending…");
    // One send must produce exactly one Send command, and its request key is what the engine's
    // answers have to carry.
    auto commands = a.sent();
    EXPECT_EQ(commands.size(), 1u);
    // An empty Uuid is returned when nothing was sent, so a failed expectation above does not lead
    // to indexing an empty vector.
    return commands.empty() ? base::Uuid{} : commands.back().request();
  }
  // Answers a send the way the engine does: first Delivered with 512 bytes, which becomes the
  // "Delivered (512 bytes)" status, then Finished for the same key. The frame lets the app take in
  // both answers.
  void deliver(const base::Uuid& key) {
    a.answer(EngineEvent::Delivered{512, key, {}, {}});
    a.answer(EngineEvent::Finished{key, CommandKind::Send});
    a.frame();
  }
  // Copies, in store order, every message whose folder is role. Ids with no stored message are
  // skipped, and the copies stay valid after the read returns.
  std::vector<MailMessage> in(FolderRole role) {
    return a->state().read([&](const mail::MailState& s) {
      std::vector<MailMessage> out;
      for (const base::Uuid& id : s.store().order()) {
        const MailMessage* m = s.store().get(id);
        if (m && m->folder == role) out.push_back(*m);
      }
      return out;
    });
  }
};

// Follows a draft from saving, through reopening its mirror, to delivery. Afterwards the
// document's draft is empty, Drafts has lost the mirror and Sent holds the message.
TEST_F(ComposeAppTest, SendingTheSavedDraftRetiresTheDraftAndItsMirror) {
  compose("Plan");
  // Saving closes the composer and adds one mirror message to Drafts.
  a->save_draft(a.doc);
  EXPECT_EQ(a.status(), "Draft saved to Drafts");
  EXPECT_FALSE(a->composer().is_open());
  ASSERT_EQ(in(FolderRole::Drafts).size(), 1u);
  // Reopening the mirror opens the document's draft itself.
  request({mail::AppRequest::EditDraftMessage{in(FolderRole::Drafts)[0].id}});
  // The mirror is opened by its message id, yet the composer shows the subject of the document's
  // draft.
  EXPECT_EQ(a->composer().draft().subject, "Plan");

  deliver(send());
  EXPECT_EQ(a.status(), "Delivered (512 bytes)");
  EXPECT_FALSE(a->composer().is_open());
  // An empty DraftData is what a load returns when no draft is left.
  EXPECT_EQ(mail::doc::load_draft(a.doc), DraftData{});
  // Drafts is read only after one more frame beyond the one that deliver ran.
  a.frame();
  EXPECT_TRUE(in(FolderRole::Drafts).empty());
  ASSERT_EQ(in(FolderRole::Sent).size(), 1u);
  EXPECT_EQ(in(FolderRole::Sent)[0].to[0].address, "ann@x.test");
}

TEST_F(ComposeAppTest, DeliveryKeepsWhatTheComposerGainedAfterSend) {
  // Each case changes the composer after Send and before delivery. Delivery must leave the
  // composer open and holding exactly what it held then.
  struct Case {
    const char* name;
    void (*after_send)(ComposeAppTest&);
  };
  const Case cases[] = {
      {"edited after Send", [](ComposeAppTest& t) { t.type("body", "Hello again"); }},
      {"new composition saved while sending",
       [](ComposeAppTest& t) {
         // While the first message is still sending, a second composition is saved as the
         // document's draft, and a third is left open with only a subject.
         t.compose("Next");
         t.a->save_draft(t.a.doc);
         t.request({mail::AppRequest::ComposeNew{}});
         t.type("subject", "Third");
       }},
  };
  // Both cases run one after another on the same fixture app, and each begins with a fresh
  // composition from compose.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    compose("First");
    const base::Uuid key = send();
    c.after_send(*this);
    // The draft is taken after the change and before delivery, so the comparison shows that
    // delivery altered nothing in it.
    const DraftData held = a->composer().draft();
    deliver(key);
    EXPECT_TRUE(a->composer().is_open());
    EXPECT_EQ(a->composer().draft(), held);
  }
  // The draft saved while sending is not the one sent: it stays, with its one mirror.
  a.frame();
  // Delivering "First" cleared nothing, because the saved draft was "Next". The document keeps
  // "Next", and Drafts shows it as its only row.
  EXPECT_EQ(mail::doc::load_draft(a.doc).subject, "Next");
  ASSERT_EQ(in(FolderRole::Drafts).size(), 1u);
  EXPECT_EQ(in(FolderRole::Drafts)[0].subject, "Next");
}

TEST_F(ComposeAppTest, AFailedSendKeepsTheMessageAndAllowsAnother) {
  compose("Plan");
  const base::Uuid key = send();
  // A second send while the first has no answer is refused with a status and adds no command.
  a->send_message();
  EXPECT_EQ(a.status(), "Message is still sending…");
  // The failure status joins the event's source and message as "smtp: server said no".
  a.answer(EngineEvent::Failed{CommandKind::Send, key, "smtp", "server said no"});
  a.answer(EngineEvent::Finished{key, CommandKind::Send});
  a.frame();
  EXPECT_EQ(a.status(), "smtp: server said no");
  // After a failure the composer stays open with the same message, and nothing lands in Sent.
  EXPECT_TRUE(a->composer().is_open());
  EXPECT_EQ(a->composer().draft().subject, "Plan");
  EXPECT_TRUE(in(FolderRole::Sent).empty());
  // The open composer stands for the window in the accessibility tree: it says the failure too.
  const auto tree = a->accessibility();
  // With the composer open, the accessibility root is a dialog, and its status child carries the
  // same failure text as the window status.
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->role(), zelk_ui::AccessRole::Dialog);
  const auto said = std::ranges::find_if(tree->children(), [](const zelk_ui::AccessNode& n) {
    return n.role() == zelk_ui::AccessRole::Status;
  });
  ASSERT_NE(said, tree->children().end());
  EXPECT_EQ(said->label(), "smtp: server said no");
  // A new send after the failure is accepted: send() again expects the sending status and one Send
  // command.
  send();
}

TEST_F(ComposeAppTest, SendRefusals) {
  compose("Plan");
  // Content the blob store never held fails the test build before anything reaches the engine.
  ASSERT_TRUE(a->composer().add_attachment(
      {"mail-attachment:blake3:" + std::string(64, 'a'), "gone.txt", "text/plain", 3}));
  // The content id names a blob that was never stored, yet adding it succeeds. Sending then fails
  // with a status starting "Send failed: ", no command reaches the engine and no send is left
  // pending.
  a->send_message();
  ASSERT_TRUE(a.status());
  EXPECT_TRUE(a.status()->starts_with("Send failed: ")) << *a.status();
  EXPECT_TRUE(a.sent().empty());
  EXPECT_FALSE(a->pending_send());

  // An app over an empty account list, used to show the refusal when there is nothing to send
  // with.
  app_fixture::App none =
      make_app(mail::MailState(mail::AccountList{}, nullptr), true, std::nullopt);
  // Resetting gives an empty composition. Sending it without an account gives the account message.
  none->composer().reset();
  none->send_message();
  EXPECT_EQ(none.status(), "Add a sending account before sending this message");
}

// An invitation opened from the document's draft goes out with the message and survives a save.
TEST_F(ComposeAppTest, TheInvitationTravelsFromTheDraftToSendingAndSaving) {
  DraftData draft;
  draft.to = "ann@x.test";
  draft.subject = "Planning";
  draft.body = "Join us";
  draft.calendar_ics = kInvitation;
  // Opening a DraftData in the composer and then saving writes its invitation into the document's
  // draft.
  a->open_draft_in_composer(draft);
  a->save_draft(a.doc);
  EXPECT_EQ(mail::doc::load_draft(a.doc).calendar_ics, kInvitation);
  // Reopening through the mirror and sending must carry the same invitation into the Send command.
  request({mail::AppRequest::EditDraftMessage{*a->draft_message_id()}});
  a->send_message();
  auto commands = a.sent();
  ASSERT_EQ(commands.size(), 1u);
  // get_if yields null when the command is not a Send, and the next assertion turns that into a
  // failure instead of a crash.
  const auto* send = std::get_if<EngineCommand::Send>(&commands[0].value);
  ASSERT_NE(send, nullptr);
  EXPECT_EQ(send->draft.calendar_ics, kInvitation);
}

TEST_F(ComposeAppTest, OneDraftKeepsOneMirrorAcrossSavesAndCompositions) {
  compose("First");
  a->save_draft(a.doc);
  // The mirror id after the first save. Saving the revised composition must update this same
  // message rather than add another.
  const auto mirror = a->draft_message_id();
  compose("First, revised");
  a->save_draft(a.doc);
  a.frame();
  const auto drafts = in(FolderRole::Drafts);
  ASSERT_EQ(drafts.size(), 1u);
  EXPECT_EQ(drafts[0].id, mirror);
  EXPECT_EQ(drafts[0].subject, "First, revised");
  // An unchanged draft is not stored again, so quiet frames do no document work.
  const std::size_t applies = a->document_applies();
  // document_applies counts document writes. Two quiet frames must leave it unchanged, because the
  // saved draft did not change.
  a.frame();
  a.frame();
  EXPECT_EQ(a->document_applies(), applies);

  // A new composition with only a recipient, once saved, still replaces the one mirror. With no
  // subject, its row shows "(no subject)".
  request({mail::AppRequest::ComposeNew{}});
  type("to", "Ann <ann@x.test>");
  a->save_draft(a.doc);
  ASSERT_EQ(in(FolderRole::Drafts).size(), 1u);
  EXPECT_EQ(in(FolderRole::Drafts)[0].subject, "(no subject)");

  // Discarded through its resource, the draft takes its mirror with it.
  a.write([&](mail::MailState& s) { s.dispatch_mail_action(a.doc, mail::action::DiscardDraft{}); });
  // The discard goes through a mail action on the document rather than through the composer. After
  // a frame, the mirror is gone as well.
  a.frame();
  EXPECT_TRUE(in(FolderRole::Drafts).empty());
}

// A Drafts message from the server has no draft content ids: what it carries in full is staged
// again, what it only declares cannot be sent and is left out.
TEST_F(ComposeAppTest, EditingAServerDraftKeepsTheAttachmentsItCarries) {
  // The server draft has "(no subject)" as its subject, a recipient whose name holds a comma, an
  // HTML body, one attachment carried in full and one that is only declared.
  MailMessage server = message("(no subject)", mail::Contact::from_address(kMe), "Notes");
  server.folder = FolderRole::Drafts;
  server.to = {mail::Contact::make("Doe, Jane", "jane@x.test")};
  server.html_body = "<p>Notes <b>in bold</b></p>";
  server.attachments = {mail::MailAttachment{"notes.txt", "text/plain", "abc", 3, true},
                        mail::MailAttachment::declared("big.bin", "application/octet-stream", 9)};
  a.write([&](mail::MailState& s) { s.store().upsert(server); });
  request({mail::AppRequest::EditDraftMessage{server.id}});
  const DraftData opened = a->composer().draft();
  // The "(no subject)" placeholder opens as an empty subject.
  EXPECT_EQ(opened.subject, "");
  EXPECT_EQ(mail::outgoing::parse_recipients(opened.to).at(0).address, "jane@x.test");
  // Of the two attachments, only the one carried in full is kept.
  ASSERT_EQ(opened.attachments.size(), 1u);
  EXPECT_EQ(opened.attachments[0].filename, "notes.txt");
  EXPECT_EQ(opened.html_body, server.html_body) << "the rich body survives until it is edited";

  // Saved, it lives on as the document's draft: Drafts still shows one message.
  a->save_draft(a.doc);
  // After the save, Drafts holds one message rather than two, and the document's draft keeps the
  // one attachment.
  a.frame();
  ASSERT_EQ(in(FolderRole::Drafts).size(), 1u);
  EXPECT_EQ(mail::doc::load_draft(a.doc).attachments.size(), 1u);
}

TEST_F(ComposeAppTest, AReplyToANameWithACommaReachesItsSender) {
  // The sender's name holds a comma. The reply's To must still parse to one recipient with the
  // sender's address.
  MailMessage m = message("Budget", mail::Contact::make("Doe, Jane", "jane@x.test"));
  a.write([&](mail::MailState& s) { s.store().upsert(m); });
  request({mail::AppRequest::Reply{m.id}});
  ASSERT_TRUE(a->composer().is_open());
  const DraftData reply = a->composer().draft();
  EXPECT_EQ(reply.subject, "Re: Budget");
  const auto to = mail::outgoing::parse_recipients(reply.to);
  ASSERT_EQ(to.size(), 1u);
  EXPECT_EQ(to[0].address, "jane@x.test");
  // The reply can be sent at once, so its To was accepted.
  a->send_message();
  EXPECT_EQ(a.status(), "Sending…");
}

// Replies carry their thread into the draft that is sent and saved; a forward and a new message
// start without one, and a saved reply reopens with it.
TEST_F(ComposeAppTest, OnlyRepliesCarryTheirThread) {
  // The parent has Message-ID b@x and References a@x. A threaded draft therefore expects
  // In-Reply-To b@x and References a@x, b@x.
  MailMessage m = message("Budget", mail::Contact::make("Jane", "jane@x.test"));
  m.message_id = "b@x";
  m.references = {"a@x"};
  a.write([&](mail::MailState& s) { s.store().upsert(m); });
  struct Case {
    const char* name;
    mail::AppRequest request;
    bool threaded;
  } cases[] = {
      {"reply", {mail::AppRequest::Reply{m.id}}, true},
      {"new message", {mail::AppRequest::ComposeNew{}}, false},
      {"reply all", {mail::AppRequest::ReplyAll{m.id}}, true},
      {"forward", {mail::AppRequest::Forward{m.id}}, false},
  };
  // Each request opens its own composition on the same app, so no case's thread fields may survive
  // into the next.
  for (const Case& c : cases) {
    request(c.request);
    const DraftData draft = a->composer().draft();
    EXPECT_EQ(draft.in_reply_to, c.threaded ? std::optional<std::string>("b@x") : std::nullopt)
        << c.name;
    const std::vector<std::string> chain = {"a@x", "b@x"};
    EXPECT_EQ(draft.references, c.threaded ? chain : std::vector<std::string>()) << c.name;
  }
  // A saved reply keeps its thread in the document. Reopening and sending that saved draft puts
  // the thread into the Send command.
  request({mail::AppRequest::Reply{m.id}});
  a->save_draft(a.doc);
  const DraftData saved = mail::doc::load_draft(a.doc);
  EXPECT_EQ(saved.in_reply_to, "b@x");
  EXPECT_EQ(saved.references, (std::vector<std::string>{"a@x", "b@x"}));
  a->open_draft_in_composer(saved);
  a->send_message();
  const auto commands = a.sent();
  ASSERT_FALSE(commands.empty());
  const auto* send = std::get_if<EngineCommand::Send>(&commands.back().value);
  ASSERT_NE(send, nullptr);
  EXPECT_EQ(send->draft.in_reply_to, "b@x");
  EXPECT_EQ(send->draft.references, (std::vector<std::string>{"a@x", "b@x"}));
}

TEST_F(ComposeAppTest, TheFormatSwitchIsStoredAndOpensTheNextLaunchInPlainText) {
  request({mail::AppRequest::ComposeNew{}});
  EXPECT_FALSE(a->composer().plain_text_mode());
  // Activating the format address switches the app to plain text. It also stores the choice in
  // mail-local.json under the configuration root, and that file's text then contains "text".
  ASSERT_TRUE(
      a->perform_semantic_action({"mail.compose:format", zelk_ui::Invocation::Activate}, a.doc));
  EXPECT_TRUE(a->plain_compose());
  std::ifstream file(root.path() / "mail-local.json");
  const std::string text((std::istreambuf_iterator<char>(file)), {});
  EXPECT_NE(text.find("\"text\""), std::string::npos) << text;

  // A second app made in the same configuration root starts with its composer in plain text.
  app_fixture::App next = make_app(state_fixture::state_of({}, kMe), true, std::nullopt);
  EXPECT_TRUE(next->composer().plain_text_mode());
  EXPECT_TRUE(next->plain_compose());
}

TEST_F(ComposeAppTest, ComposeAddressesNeedAnOpenComposer) {
  // With no composer open, compose addresses report that they did not act.
  EXPECT_FALSE(
      a->perform_semantic_action({"mail.compose:send", zelk_ui::Invocation::Activate}, a.doc));
  request({mail::AppRequest::ComposeNew{}});
  // With the composer open, Send still refuses Toggle and answers only Activate.
  EXPECT_FALSE(
      a->perform_semantic_action({"mail.compose:send", zelk_ui::Invocation::Toggle}, a.doc));
  // Discard through its address closes the composer.
  EXPECT_TRUE(
      a->perform_semantic_action({"mail.compose:discard", zelk_ui::Invocation::Activate}, a.doc));
  EXPECT_FALSE(a->composer().is_open());
}

// A picked file is staged and joins the open composer; one picked after it closed is dropped.
TEST_F(ComposeAppTest, APickedFileIsAttachedWhileTheComposerIsOpen) {
  // The scripted picker answers from this queue, and each push supplies the path for one attach
  // request.
  zelk_ui::launch::PickerAnswers answers;
  const zelk_ui::portal::ScriptedPicker scripted(answers);
  const auto picked = root.path() / "notes.txt";
  // "hello notes" is 11 bytes, the size the staged attachment must report.
  std::ofstream(picked) << "hello notes";
  // Runs frames until the status leaves the waiting message, for at most five seconds, because the
  // pick is answered after the frame that asked for it.
  const auto wait_for_answer = [&] {
    test_support::repeat_until([&] { a.frame(); },
                               [&] { return a.status() != "Choose a file to attach"; },
                               std::chrono::seconds(5));
  };

  compose("Notes");
  answers.push(picked);
  ASSERT_TRUE(
      a->perform_semantic_action({"mail.compose:attach", zelk_ui::Invocation::Activate}, a.doc));
  EXPECT_EQ(a.status(), "Choose a file to attach");
  wait_for_answer();
  EXPECT_EQ(a.status(), "Attached notes.txt");
  ASSERT_EQ(a->composer().attachments().size(), 1u);
  EXPECT_EQ(a->composer().attachments()[0].size, 11u);

  answers.push(picked);
  ASSERT_TRUE(
      a->perform_semantic_action({"mail.compose:attach", zelk_ui::Invocation::Activate}, a.doc));
  // The composer closes before the pick is answered, so the answer is dropped with the
  // cancellation status instead of being attached.
  a->composer().close();
  wait_for_answer();
  EXPECT_EQ(a.status(), "Attachment selection cancelled because the composer was closed");
}

// Removing an account takes the draft of the account in use with it, and the staged files only
// that draft held; removing another account leaves both.
TEST_F(ComposeAppTest, RemovingTheAccountInUseTakesItsDraftAndItsStagedFiles) {
  // active is the index of the account in use. The first account is the one removed in every case,
  // so active 1 removes an account that is not in use.
  struct Case {
    const char* name;
    std::size_t active;
    bool composer_holds_file;  // a new composition has the same file attached
    bool draft_stays;
    bool file_stays;
  };
  // Traced: removing the account in use deletes its draft and the staged file. When a new
  // composition still holds the same file, the draft goes but the file stays. Removing another
  // account leaves both.
  const Case cases[] = {
      {"the account in use", 0, false, false, false},
      {"the account in use, its file still in the composer", 0, true, false, true},
      {"another account", 1, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mail::AccountList accounts;
    accounts.entries = {mail::AccountEntry::make(state_fixture::account("a@x.test")),
                        mail::AccountEntry::make(state_fixture::account("b@x.test"))};
    accounts.active_index = c.active;
    app_fixture::App app =
        started(make_app(mail::MailState(std::move(accounts), nullptr), true, std::nullopt));
    const auto blobs = app->blob_store();
    ASSERT_TRUE(blobs) << blobs.error();
    // Stores "staged notes" as the content of notes.txt in the app's blob store and yields an
    // attachment with a content id.
    const auto staged = mail::retain_attachment_content(*blobs, "staged notes", "notes.txt");
    ASSERT_TRUE(staged) << staged.error();
    // The staged file's name in the blob directory is the content id after its prefix. Watching
    // that file shows whether the removal deleted it.
    const std::filesystem::path file =
        blobs->directory() / staged->content_id.substr(mail::kAttachmentContentIdPrefix.size());
    app->composer().reset();
    app->composer().compose_command("subject", zelk_ui::SetValue{"Notes"});
    ASSERT_TRUE(app->composer().add_attachment(*staged));
    app->save_draft(app.doc);
    // The composer is reset after the save, so the document's draft holds the file, and in this
    // case a new composition holds it too.
    if (c.composer_holds_file) {
      app->composer().reset();
      ASSERT_TRUE(app->composer().add_attachment(*staged));
    }
    app.frame();
    ASSERT_TRUE(std::filesystem::exists(file));

    // Opens setup for the first account and removes it through the setup address.
    app->open_setup(0);  // the first account, a@x.test
    ASSERT_TRUE(app->perform_semantic_action({"mail.setup:remove", zelk_ui::Invocation::Activate},
                                             app.doc));
    EXPECT_EQ(app.status(), "Account removed");
    app.frame();
    // An empty subject here means the draft went with the account.
    EXPECT_EQ(mail::doc::load_draft(app.doc).subject, c.draft_stays ? "Notes" : "");
    EXPECT_EQ(std::filesystem::exists(file), c.file_stays);
    // Counts Drafts messages straight from the store, and count_if's result is compared with 1 or
    // 0.
    const auto drafts = app->state().read([](const mail::MailState& s) {
      return std::ranges::count_if(s.store().order(), [&](const base::Uuid& id) {
        return s.store().get(id)->folder == FolderRole::Drafts;
      });
    });
    EXPECT_EQ(drafts, c.draft_stays ? 1 : 0);
  }
}

// --- Closing the composer keeps what the user wrote, across a restart ---

// Mail as the launcher runs it over a configuration root, with one account, offline, and one
// message in the Inbox to reply to.
zelk_ui::launch::LaunchSpec offline_spec() {
  zelk_ui::launch::LaunchSpec spec = mail::scenes::mail_launch_spec();
  spec.create_app = [] {
    return mail::app::MailApp::build(
        state_fixture::state_of({{.n = 1, .message_id = "kickoff@x.test", .subject = "Kickoff"}},
                                kMe)
            .into_shared(),
        std::nullopt, std::nullopt);
  };
  return spec;
}

class Launched {
 public:
  // Builds a headless session over root and throws with the build error if it fails, which stops
  // the test. The first frame is drawn before any input.
  explicit Launched(const std::filesystem::path& root) {
    zelk_ui::launch::LaunchOptions options;
    options.headless = true;
    options.config_root = root;
    auto built = zelk_ui::launch::build_session(offline_spec(), options);
    if (!built) throw std::runtime_error(built.error());
    session_ = std::move(*built);
    host_ = std::make_unique<zelk_ui::hosts::HeadlessHost>(*session_);
    host_->draw_frame();
  }
  // A dynamic_cast to a reference throws std::bad_cast if the root is not a MailApp.
  mail::app::MailApp& app() { return dynamic_cast<mail::app::MailApp&>(session_->loop->root()); }
  zelk_document::Document& doc() { return session_->loop->document().document(); }
  void send(zelk_ui::Event event) { host_->dispatch(event, {}); }
  void key(zelk_ui::NamedKey k) { send(zelk_ui::KeyEvent{zelk_ui::KeyState::Pressed, k}); }
  // Sends each character as its own pressed key, with no release events. A lone "c" outside the
  // composer opens it, as the tests below use.
  void type(std::string_view text) {
    for (char c : text) send(zelk_ui::KeyEvent{zelk_ui::KeyState::Pressed, std::string(1, c)});
  }
  // Moves the pointer first so the press lands at p, then sends a default press and a primary
  // release.
  void click(zelk_ui::Point p) {
    send(zelk_ui::PointerMove{p});
    send(zelk_ui::PointerButton{});
    send(zelk_ui::PointerButton{zelk_ui::PointerButtonKind::Primary,
                                zelk_ui::ButtonState::Released});
  }
  // Performs an action by semantic address, Activate unless a value or another invocation is
  // given, and returns whether it was handled.
  bool act(std::string address, std::variant<zelk_ui::Invocation, zelk_ui::SetValue> kind =
                                    zelk_ui::Invocation::Activate) {
    return host_->perform({std::move(address), std::move(kind)});
  }
  // Time passing without input, with the frames and saves the window asks for meanwhile.
  void wait(std::chrono::milliseconds span) { host_->wait(span); }
  // Waits until the saves the window started have reached the disk.
  void flush_saves() { session_->loop->document().flush(); }
  // What both hosts do as the window closes.
  void quit() { session_->loop->finish(host_->now()); }
  // A frame is drawn first, so the store reflects the document before the Drafts subjects are read
  // in store order.
  std::vector<std::string> draft_rows() {
    host_->draw_frame();
    return app().state().read([](const mail::MailState& s) {
      std::vector<std::string> out;
      for (const base::Uuid& id : s.store().order()) {
        const MailMessage* m = s.store().get(id);
        if (m && m->folder == FolderRole::Drafts) out.push_back(m->subject);
      }
      return out;
    });
  }

 private:
  // session_ is declared before host_, so host_, which is built over *session_, is destroyed
  // first.
  std::unique_ptr<zelk_ui::launch::Session> session_;
  std::unique_ptr<zelk_ui::hosts::HeadlessHost> host_;
};

TEST(ComposerClose, EveryWayOfClosingKeepsTheTypedMessageAsTheDraftAcrossARestart) {
  struct Case {
    const char* name;
    void (*close)(Launched&);
  };
  // The quitting case does nothing itself. The quit that follows closes the composer.
  const Case cases[] = {
      {"Escape", [](Launched& l) { l.key(zelk_ui::NamedKey::Escape); }},
      {"the close button",
       [](Launched& l) {
         l.click(l.app().composer().hit_rect(mail::compose::ComposeHit::Close).center());
       }},
      {"quitting with it open", [](Launched&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own directory and environment, so no draft passes from one case to
    // another.
    test_support::TempDir root;
    test_support::ScopedEnv env{"ZELK_CONFIG_ROOT", root.path().c_str()};
    {
      // The block ends before the second launch, so the first session is destroyed before the same
      // root is opened again.
      Launched first(root.path());
      // "c" opens a new composer with focus on To, so the address is typed there. The subject is
      // then set through its address.
      first.type("c");
      ASSERT_TRUE(first.app().composer().is_open());
      first.type("ann@x.test");
      ASSERT_TRUE(first.act("mail.compose:subject", zelk_ui::SetValue{"Plan"}));
      c.close(first);
      first.quit();
      EXPECT_FALSE(first.app().composer().is_open());
    }
    Launched second(root.path());
    const DraftData draft = mail::doc::load_draft(second.doc());
    EXPECT_EQ(draft.to, "ann@x.test");
    EXPECT_EQ(draft.subject, "Plan");
    EXPECT_EQ(second.draft_rows(), std::vector<std::string>{"Plan"});
  }
}

// The whole process as a user runs it: mail --headless --config-root DIR --script FILE, where the
// script quits with the composer open.
TEST(ComposerClose, AScriptThatQuitsWithTheComposerOpenLeavesItsDraft) {
  test_support::TempDir root;
  test_support::ScopedEnv env{"ZELK_CONFIG_ROOT", root.path().c_str()};
  // The script presses c, types a recipient and quits with the composer open.
  const auto script = root / "quit.script";
  ASSERT_TRUE(base::write_file_atomically(script, "key c\ntype Ann <ann@x.test>\nquit\n"));
  // run takes the same arguments a user would give and must return 0.
  ASSERT_EQ(
      zelk_ui::launch::run(offline_spec(), {"--headless", "--config-root", root.path().string(),
                                            "--script", script.string()}),
      0);
  Launched next(root.path());
  // The draft has no subject, so its Drafts row shows "(no subject)".
  EXPECT_EQ(mail::doc::load_draft(next.doc()).to, "Ann <ann@x.test>");
  EXPECT_EQ(next.draft_rows(), std::vector<std::string>{"(no subject)"});
}

// A window killed with the composer open (a crash, the session ending) never closes it: what the
// document saved on its own by then is all there is at the next start.
TEST(ComposerClose, AWindowKilledWithTheComposerOpenKeepsWhatWasTypedAsTheDraft) {
  test_support::TempDir root;
  // This second directory receives a copy of the configuration root as the kill leaves it.
  test_support::TempDir after_kill;
  {
    test_support::ScopedEnv env{"ZELK_CONFIG_ROOT", root.path().c_str()};
    Launched first(root.path());
    first.type("c");
    ASSERT_TRUE(first.app().composer().is_open());
    first.type("ann@x.test");
    // Tab moves from To to the subject, and the next Tab moves on to the body.
    first.key(zelk_ui::NamedKey::Tab);
    first.type("Plan");
    first.key(zelk_ui::NamedKey::Tab);
    first.type("Bring the slides");
    // Three seconds without input let the window start its own saves, and flush_saves waits until
    // they reach the disk.
    first.wait(std::chrono::seconds(3));
    first.flush_saves();
    // The configuration root as the kill leaves it: the window is dropped without closing, and
    // nothing it would write on closing reaches the copy.
    std::filesystem::copy(root.path(), after_kill.path(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
  }
  // The copy was made while the first window still existed, so nothing written when it was
  // destroyed reached after_kill. From here on everything runs over the copy.
  test_support::ScopedEnv env{"ZELK_CONFIG_ROOT", after_kill.path().c_str()};
  {
    Launched second(after_kill.path());
    const DraftData draft = mail::doc::load_draft(second.doc());
    EXPECT_EQ(draft.to, "ann@x.test");
    EXPECT_EQ(draft.subject, "Plan");
    EXPECT_EQ(draft.body, "Bring the slides");
    EXPECT_EQ(second.draft_rows(), std::vector<std::string>{"Plan"});
    // A new composition, discarded, takes nothing from the recovered draft.
    second.type("c");
    // A new composition on the recovered app is typed, left long enough to save, then discarded
    // before the window quits.
    second.type("bob@x.test");
    second.wait(std::chrono::seconds(3));
    ASSERT_TRUE(second.act("mail.compose:discard"));
    second.wait(std::chrono::seconds(3));
    second.quit();
  }
  // A third launch over the copy must still find the recovered draft, so the discard cleared only
  // the new composition.
  Launched third(after_kill.path());
  const DraftData draft = mail::doc::load_draft(third.doc());
  EXPECT_EQ(draft.to, "ann@x.test");
  EXPECT_EQ(draft.subject, "Plan");
}

TEST(ComposerClose, AnUntouchedOrDiscardedCompositionWritesNothing) {
  struct Case {
    const char* name;
    void (*run)(Launched&);
    // What the user typed was kept in the document while the composer was open, and has to be
    // gone from it again.
    bool kept_while_open = false;
  };
  const Case cases[] = {
      {"a new message closed by Escape",
       [](Launched& l) {
         l.type("c");
         l.key(zelk_ui::NamedKey::Escape);
       }},
      {"a new message left open at quit", [](Launched& l) { l.type("c"); }},
      // The reply carries its thread from the start: that is no change made by the user.
      {"a reply closed as it opened",
       [](Launched& l) {
         // Pushes a reply to offline_spec's one message and applies it. The composer opens with
         // the reply's subject and thread, without any change made by the user.
         l.app().state().write([](mail::MailState& s) {
           s.push_request({mail::AppRequest::Reply{state_fixture::id(1)}});
         });
         l.app().apply_queued_operations();
         ASSERT_EQ(l.app().composer().draft().subject, "Re: Kickoff");
         ASSERT_EQ(l.app().composer().draft().in_reply_to, "kickoff@x.test");
         // Closing it at once with the close button leaves nothing to keep.
         l.click(l.app().composer().hit_rect(mail::compose::ComposeHit::Close).center());
       }},
      {"a reply to all closed by Escape",
       [](Launched& l) {
         l.app().state().write([](mail::MailState& s) {
           s.push_request({mail::AppRequest::ReplyAll{state_fixture::id(1)}});
         });
         l.app().apply_queued_operations();
         ASSERT_TRUE(l.app().composer().is_open());
         l.key(zelk_ui::NamedKey::Escape);
       }},
      {"only blanks typed",
       [](Launched& l) {
         // Blanks alone count as no content.
         l.type("c");
         l.type("   ");
         l.key(zelk_ui::NamedKey::Escape);
       }},
      {"typed, then discarded",
       [](Launched& l) {
         l.type("c");
         l.type("ann@x.test");
         // Discard through its address, after the recipient had been kept in the document while
         // the composer was open.
         ASSERT_TRUE(l.act("mail.compose:discard"));
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir root;
    test_support::ScopedEnv env{"ZELK_CONFIG_ROOT", root.path().c_str()};
    {
      Launched first(root.path());
      // The document heads before the run. Unchanged heads after quitting show that nothing was
      // written.
      const zelk_document::Heads before = first.doc().get_heads();
      c.run(first);
      first.quit();
      EXPECT_FALSE(first.app().composer().is_open());
      if (c.kept_while_open) {
        // In the discarded case writes did happen, so the check is instead that no unsaved
        // composition is left.
        EXPECT_EQ(mail::doc::load_unsaved_composition(first.doc()), std::nullopt);
      } else {
        EXPECT_EQ(first.doc().get_heads(), before) << "the document was not written";
      }
    }
    Launched second(root.path());
    // In every case, a fresh launch finds an empty draft and no Drafts row.
    EXPECT_EQ(mail::doc::load_draft(second.doc()), DraftData{});
    EXPECT_TRUE(second.draft_rows().empty());
  }
}

// The composer sees pointer moves only while it is open. Opened again with the pointer elsewhere,
// a press acts where the pointer is now, never on the Send button it last closed over.
TEST(ComposerPointer, APressRightAfterOpeningActsWhereThePointerIsNow) {
  using mail::compose::ComposeField;
  using mail::compose::ComposeHit;
  struct Case {
    const char* name;
    zelk_ui::Point (*where)(const mail::compose::ComposeWindow&);
    ComposeField focus;
  };
  const Case cases[] = {
      {"outside the composer",
       [](const mail::compose::ComposeWindow& c) {
         // A point straight above the Send button, 20 above the top edge of the composer frame, so
         // outside the frame.
         return zelk_ui::Point{c.hit_rect(ComposeHit::Send).center().x, c.frame().y0 - 20};
       },
       ComposeField::To},
      {"on the subject field",
       [](const mail::compose::ComposeWindow& c) {
         return c.hit_rect(ComposeHit::SubjectField).center();
       },
       ComposeField::Subject},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir root;
    test_support::ScopedEnv env{"ZELK_CONFIG_ROOT", root.path().c_str()};
    Launched l(root.path());
    const auto status = [&] {
      return l.app().state().read([](const mail::MailState& s) { return s.status; });
    };
    l.type("c");
    ASSERT_TRUE(l.app().composer().is_open());
    // The pointer rests on Send as the composer closes.
    l.send(zelk_ui::PointerMove{l.app().composer().hit_rect(ComposeHit::Send).center()});
    l.key(zelk_ui::NamedKey::Escape);
    ASSERT_FALSE(l.app().composer().is_open());
    const zelk_ui::Point target = c.where(l.app().composer());
    // This move happens while the composer is closed, so the composer does not see it.
    l.send(zelk_ui::PointerMove{target});
    l.type("c");
    ASSERT_TRUE(l.app().composer().is_open());
    // The status before the press and release. No move comes between reopening and the press, so
    // the composer must act at target. The status stays the same, and focus is To in the first
    // case and Subject in the second.
    const auto before = status();
    // A second click of a double click: no move between the press and the opening.
    l.send(zelk_ui::PointerButton{});
    l.send(zelk_ui::PointerButton{zelk_ui::PointerButtonKind::Primary,
                                  zelk_ui::ButtonState::Released});
    EXPECT_TRUE(l.app().composer().is_open());
    EXPECT_EQ(status(), before) << "nothing was sent";
    EXPECT_EQ(l.app().composer().focus(), c.focus);
  }
}

// --- The scenes ---

TEST(ComposeScenes, TheSampleDraftOpensInItsFrameAndDescribesItself) {
  auto app = mail::scenes::build_scene_app("compose");
  mail::app::MailApp* mail_app = app.get();
  ASSERT_NE(mail_app, nullptr);
  // Read as corners, the frame is 560 by 460. 310 = (1180 − 560) / 2 and 180 = (820 − 460) / 2, so
  // it sits centred in this viewport.
  mail_app->composer().set_viewport({0, 0, 1180, 820});
  EXPECT_EQ(mail_app->composer().frame(), (zelk_ui::Rect{310, 180, 870, 640}));
  const auto tree = mail_app->accessibility();
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->label(), "Compose email");
  std::map<std::string, std::string> values;
  // Maps each child's label to its value, or to an empty string where it has none, so a missing
  // field compares as empty.
  for (const auto& node : tree->children()) values[node.label()] = node.value().value_or("");
  EXPECT_EQ(values["To"], "Mara Lindqvist <mara.lindqvist@example.com>");
  EXPECT_EQ(values["Subject"], "Re: Launch plan for the spatial shell");
  EXPECT_TRUE(values["Message body"].starts_with("Launch sequencing")) << values["Message body"];
}

TEST(ComposeScenes, TheReplySceneAnswersTheNewestInboxMessage) {
  auto app = mail::scenes::build_scene_app("reply");
  mail::app::MailApp* mail_app = app.get();
  ASSERT_NE(mail_app, nullptr);
  ASSERT_TRUE(mail_app->composer().is_open());
  const DraftData reply = mail_app->composer().draft();
  EXPECT_TRUE(reply.subject.starts_with("Re: ")) << reply.subject;
  EXPECT_EQ(mail::outgoing::parse_recipients(reply.to).size(), 1u);
  // " wrote:\n> " in the body shows that a quote of the answered message was added.
  EXPECT_NE(reply.body.find(" wrote:\n> "), std::string::npos) << reply.body;
}

// The open composer takes every key before the list and the shortcuts, and a primary press
// outside it does nothing; Escape closes it.
TEST(ComposeScenes, TheOpenComposerKeepsKeysAndOutsideClicksFromTheWindow) {
  auto app = mail::scenes::build_scene_app("compose");
  // A document of the test's own, passed with each event. Nothing here reads it back.
  zelk_document::Document doc;
  app->composer().set_viewport({0, 0, 1180, 820});
  // The selected message's id and folder, or nothing. An unchanged pair shows that no key moved or
  // filed the selection.
  const auto selection = [&] {
    return app->state().read([](const mail::MailState& s) {
      const MailMessage* m = s.selected ? s.store().get(*s.selected) : nullptr;
      return m ? std::optional(std::pair{m->id, m->folder}) : std::nullopt;
    });
  };
  const auto before = selection();
  ASSERT_TRUE(before);
  // Feeds one event to the app and reports whether it was handled.
  const auto send = [&](zelk_ui::Event event) {
    bool handled = false;
    app->handle_event(event, {}, doc, handled, 1.0);
    return handled;
  };
  // The pointer moves to a point outside the composer frame before the press.
  send(zelk_ui::PointerMove{{100, 760}});  // outside: the panes see moves
  EXPECT_TRUE(send(zelk_ui::PointerButton{})) << "a primary press outside does nothing";
  // Every key is reported handled, and the checks below show that none reached the list, the
  // shortcut overlay or bulk mode.
  for (const char* key : {"e", "s", "x", "?"}) {
    EXPECT_TRUE(send(zelk_ui::KeyEvent{zelk_ui::KeyState::Pressed, std::string(key)})) << key;
  }
  EXPECT_EQ(selection(), before) << "the archive key did not reach the list";
  EXPECT_FALSE(app->shortcut_overlay().open);
  EXPECT_FALSE(app->state().read([](const mail::MailState& s) { return s.bulk_mode; }));
  EXPECT_TRUE(app->composer().is_open());

  // Escape closes the composer, and the accessibility root goes back to the main window's tree.
  EXPECT_TRUE(send(zelk_ui::KeyEvent{zelk_ui::KeyState::Pressed, zelk_ui::NamedKey::Escape}));
  EXPECT_FALSE(app->composer().is_open());
  const auto tree = app->accessibility();
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->label(), "Mail") << "the main tree returns once the composer closed";
}

// In a scene there is nothing to send with; saving twice still keeps one Drafts row.
TEST(ComposeScenes, SendIsOfflineAndTwoSavesKeepOneDraftRow) {
  auto app = mail::scenes::build_scene_app("compose");
  mail::app::MailApp* mail_app = app.get();
  ASSERT_NE(mail_app, nullptr);
  zelk_document::Document doc;
  const auto status = [&] {
    return mail_app->state().read([](const mail::MailState& s) { return s.status; });
  };
  // The scene has nothing to send with, so Send only sets a status that points to saving.
  ASSERT_TRUE(
      mail_app->perform_semantic_action({"mail.compose:send", zelk_ui::Invocation::Activate}, doc));
  EXPECT_EQ(status(), "Sending is unavailable in this offline preview; save a draft instead");
  ASSERT_TRUE(
      mail_app->perform_semantic_action({"mail.compose:save", zelk_ui::Invocation::Activate}, doc));
  EXPECT_EQ(status(), "Draft saved to Drafts");
  // A new composition saved as "Again" must replace the first saved draft's row, not add a second.
  mail_app->state().write(
      [](mail::MailState& s) { s.push_request({mail::AppRequest::ComposeNew{}}); });
  mail_app->apply_queued_operations();
  ASSERT_TRUE(
      mail_app->perform_semantic_action({"mail.compose:subject", zelk_ui::SetValue{"Again"}}, doc));
  ASSERT_TRUE(
      mail_app->perform_semantic_action({"mail.compose:save", zelk_ui::Invocation::Activate}, doc));
  // The sync and the switch to Drafts come before the tree is read, so the Drafts rows appear in
  // it.
  mail_app->sync(doc, zelk_ui::SyncContext{app_fixture::kT0, 0});
  mail_app->state().write([](mail::MailState& s) { s.select_folder(FolderRole::Drafts); });
  const auto tree = mail_app->accessibility();
  ASSERT_TRUE(tree);
  std::vector<std::string> draft_rows;
  // std::function lets the lambda call itself for each child, so the walk collects draft rows at
  // any depth.
  std::function<void(const zelk_ui::AccessNode&)> walk = [&](const zelk_ui::AccessNode& n) {
    if (n.label().starts_with("Draft: ")) draft_rows.push_back(n.label());
    for (const auto& c : n.children()) walk(c);
  };
  walk(*tree);
  EXPECT_EQ(draft_rows, std::vector<std::string>{"Draft: Again"});
}

}  // namespace
