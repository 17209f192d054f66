/*
 * Tests the mail action payload kind from end to end. A registry decodes externally tagged JSON
 * into a MailAction and runs it on a Document, and it refuses bad payloads without moving the
 * heads. Dispatch through an ActionHost records the heads before and after the run, sets the
 * baseline to the starting heads and keeps the encoded payload. A failed dispatch only logs a
 * warning and leaves the host and the document as they were. The executor's flags, the debug text
 * of each variant and the labelled context are checked as well.
 */
#include <gtest/gtest.h>

#include "base/log.hpp"
#include "doc/local_store.hpp"
#include "mail_actions/debug_text.hpp"
#include "mail_actions/dispatch_mail_action.hpp"
#include "mail_actions/executor.hpp"

namespace {

using mail::MailAction;
using zelk_actions::ActionError;
using zelk_document::Document;
namespace action = mail::action;
namespace doc = mail::doc;

// One message id shared by every test, so that the JSON payloads can embed it verbatim.
constexpr std::string_view kId = "5b7e4f8a-1c2d-4e3f-8a9b-0c1d2e3f4a5b";

TEST(MailActionKind, RegisteredFactoryDecodesAndRunsPayloads) {
  zelk_actions::ActionRegistry registry;
  mail::actions::register_payload_kind(registry, "mail.action");
  mail::actions::register_payload_kind(registry, "mail.action");  // replaces, still one
  Document d;
  // The message must be marked present before an action can change its read state or its folder.
  doc::mark_message_present(d, kId);
  zelk_actions::LocalTransport transport;

  // The variant name is the single key of the object, and its fields sit in the nested object.
  const std::string payload = R"({"SetRead":{"ids":[")" + std::string(kId) + R"("],"read":true}})";
  ASSERT_TRUE(registry.execute(d, {"mail.action", payload}, transport));
  EXPECT_EQ(doc::message_read(d, kId), true);

  // Each refused payload must report the expected error kind and echo the request's payload kind
  // in the error.
  struct Case {
    const char* name;
    zelk_actions::ActionPayload payload;
    ActionError::Kind kind;
  };
  // A bare string decodes only for a variant without fields, so "SetRead" is refused. "ComposeNew"
  // is not a variant of this action, and "mail.operation" was never registered, which gives
  // UnknownKind rather than UndecodablePayload.
  const Case cases[] = {
      {"an operation under the action kind",
       {"mail.action", "\"ComposeNew\""},
       ActionError::Kind::UndecodablePayload},
      {"a bare string of a variant with fields",
       {"mail.action", "\"SetRead\""},
       ActionError::Kind::UndecodablePayload},
      {"not JSON", {"mail.action", "{"}, ActionError::Kind::UndecodablePayload},
      {"an action under another kind", {"mail.operation", payload}, ActionError::Kind::UnknownKind},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The heads are taken before each run, so the check below shows that a refused payload changed
    // nothing.
    const auto heads = d.get_heads();
    auto result = registry.execute(d, c.payload, transport);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, c.kind);
    EXPECT_EQ(result.error().payload_kind, c.payload.kind);
    EXPECT_EQ(d.get_heads(), heads);
  }
}

TEST(MailActionKind, ExecutorAnswersAndDebugText) {
  // DiscardDraft has no fields, so its JSON form is a bare quoted string.
  auto executor = mail::actions::mail_action_executor("mail.action", "\"DiscardDraft\"");
  ASSERT_TRUE(executor);
  EXPECT_FALSE((*executor)->is_read_only());
  EXPECT_TRUE((*executor)->is_replicated());
  struct Case {
    MailAction action;
    const char* expected;
  };
  // Debug text quotes strings and escapes quotes and newlines inside them. A fieldless variant
  // prints only its name, and an empty optional prints None while a filled one prints Some(...).
  const Case cases[] = {
      {action::SetRead{{"a", "b\"c"}, true}, R"(SetRead { ids: ["a", "b\"c"], read: true })"},
      {action::Move{{}, "archive"}, R"(Move { ids: [], folder: "archive" })"},
      {action::DeleteFolder{"x\n"}, R"(DeleteFolder { id: "x\n" })"},
      {action::DiscardDraft{}, "DiscardDraft"},
      {action::SaveDraft{mail::DraftData{"t", "", "", "s", "b", std::nullopt, "ics", {}, {}, {}}},
       R"(SaveDraft(DraftData { to: "t", cc: "", bcc: "", subject: "s", body: "b", )"
       R"(html_body: None, calendar_ics: Some("ics"), attachments: [] }))"},
  };
  for (const Case& c : cases) EXPECT_EQ(mail::actions::debug_text(c.action), c.expected);
}

TEST(DispatchMailAction, ContextLabelNamesTheVariant) {
  // The label splits the variant name into words and lower-cases every word after the first:
  // SetRead gives "Set read".
  EXPECT_EQ(mail::actions::mail_action_context(action::SetRead{{}, true}).label, "Set read");
  EXPECT_EQ(mail::actions::mail_action_context(action::DiscardDraft{}).label, "Discard draft");
  const auto context = mail::actions::mail_action_context(action::Purge{});
  EXPECT_EQ(context.app_id, "org.zelk.Mail");
  EXPECT_EQ(context.app_name, "Mail");
  EXPECT_EQ(context.label, "Purge");
  EXPECT_TRUE(context.invoker.empty());
}

TEST(DispatchMailAction, ReportsHeadsAroundTheRunAndSetsTheBaseline) {
  Document d;
  doc::mark_message_present(d, kId);
  const auto start = d.get_heads();
  zelk_actions::ActionHost host;
  // Recording lets the reports, baseline and last payload be inspected after the dispatch.
  host.set_recording(true);

  mail::actions::dispatch_mail_action(host, d, action::Move{{std::string(kId)}, "trash"});
  ASSERT_EQ(host.reports().size(), 1u);
  EXPECT_EQ(host.reports()[0].before, start);
  EXPECT_EQ(host.reports()[0].after, d.get_heads());
  EXPECT_NE(host.reports()[0].after, start);
  // The baseline is the heads from before the run, not after it.
  EXPECT_EQ(host.baseline(), start);
  ASSERT_TRUE(host.last_payload());
  EXPECT_EQ(host.last_payload()->kind, "mail.action");
  // The dispatcher encodes the action itself, in the same tagged form that the registry decodes.
  EXPECT_EQ(host.last_payload()->bytes,
            R"({"Move":{"ids":[")" + std::string(kId) + R"("],"folder":"trash"}})");
  EXPECT_EQ(doc::message_folder(d, kId), mail::FolderRole::Trash);
}

TEST(DispatchMailAction, AFailedRunIsOnlyLogged) {
  Document d;
  doc::mark_message_present(d, kId);
  // The message is in Archive rather than Trash, so Purge's precondition refuses it.
  doc::set_message_folder(d, kId, mail::FolderRole::Archive);
  const auto heads = d.get_heads();
  zelk_actions::ActionHost host;
  host.set_recording(true);

  base::log::Capture capture;
  mail::actions::dispatch_mail_action(host, d, action::Purge{{std::string(kId)}});
  EXPECT_TRUE(capture.contains(base::log::Level::warn, "mail::app", "action dispatch failed"));
  const auto records = capture.records();
  ASSERT_FALSE(records.empty());
  // The last record is the failure warning, and its fields carry both the error text and the
  // payload kind.
  const auto& fields = records.back().fields;
  EXPECT_NE(
      std::find(
          fields.begin(), fields.end(),
          std::pair<std::string, std::string>{
              "error", "every message must still be present in Trash before permanent deletion"}),
      fields.end());
  EXPECT_NE(std::find(fields.begin(), fields.end(),
                      std::pair<std::string, std::string>{"kind", "mail.action"}),
            fields.end());
  // Nothing of the failed run is kept: no report, no baseline, no payload and no change to the
  // heads.
  EXPECT_TRUE(host.reports().empty());
  EXPECT_FALSE(host.baseline());
  EXPECT_FALSE(host.last_payload());
  EXPECT_EQ(d.get_heads(), heads);
}

}  // namespace
