/*
 * Tests ActionHost's typed dispatch through a Note payload, whose TypedPayload specialisation
 * encodes it as "key=value" and builds a NoteExecutor. It also tests ActionContext enrichment,
 * ActionRegistry decoding and humanize_identifier. The host tests check the reports kept while
 * recording, the baseline and last payload, and that a refused or unencodable run leaves no state
 * behind.
 */
#include "actions/action_host.hpp"

#include <gtest/gtest.h>

#include "actions/humanize.hpp"
#include "actions/registry.hpp"

namespace {

using zelk_actions::ActionContext;
using zelk_actions::ActionError;
using zelk_actions::ActionHost;
using zelk_document::Document;
using zelk_document::ROOT;

// A test payload: writes `value` under `key`, or refuses when `refuse` is set.
struct Note {
  std::string key;
  std::string value;
  // refuse makes apply fail after the run is counted; unencodable makes encode fail, so no
  // executor is built.
  bool refuse = false;
  bool unencodable = false;
};

class NoteExecutor final : public zelk_actions::TypedAction {
 public:
  explicit NoteExecutor(Note note) : note_(std::move(note)) {}
  std::string debug_text() const override { return "Note { key: " + note_.key + " }"; }
  std::expected<void, ActionError> apply(Document& doc) const override {
    // Counts every apply, refused ones included, so a test can tell whether dispatch reached the
    // executor; it is static, so a test resets it before use.
    ++runs;
    if (note_.refuse) return std::unexpected(ActionError::rejected("refused"));
    (void)doc.put(ROOT, note_.key, zelk_document::text_scalar(note_.value));
    return {};
  }
  bool is_read_only() const override { return false; }
  bool is_replicated() const override { return true; }
  static inline int runs = 0;

 private:
  Note note_;
};

}  // namespace

template <>
struct zelk_actions::TypedPayload<Note> {
  static std::expected<std::string, std::string> encode(const Note& note) {
    if (note.unencodable) return std::unexpected(std::string("cannot encode"));
    // Note{"b", "2"} encodes as "b=2", the bytes the host keeps as its last payload.
    return note.key + "=" + note.value;
  }
  static TypedActionBox executor(const Note& note) { return std::make_unique<NoteExecutor>(note); }
};

namespace {

TEST(ActionHost, ReportsTheHeadsAroundARunWhileRecording) {
  Document doc;
  ActionHost host;
  host.set_recording(true);
  ASSERT_TRUE(host.dispatch_with_context(doc, "note", Note{"a", "1"}, ActionContext{}));
  ASSERT_EQ(host.reports().size(), 1u);
  // Before the first write the document has no heads, so before is empty; after is the heads the
  // write produced.
  EXPECT_TRUE(host.reports()[0].before.empty());
  EXPECT_EQ(host.reports()[0].after, doc.get_heads());
  EXPECT_FALSE(host.reports()[0].after.empty());

  // A run that writes nothing reports equal heads.
  ASSERT_TRUE(host.dispatch_with_context(doc, "note", Note{"a", "1"}, ActionContext{}));
  ASSERT_EQ(host.reports().size(), 2u);
  EXPECT_EQ(host.reports()[1].before, host.reports()[1].after);
}

TEST(ActionHost, KeepsTheFirstBaselineUntilTakenAndTheLastPayload) {
  Document doc;
  ActionHost host;
  ASSERT_TRUE(doc.put(ROOT, std::string("seed"), zelk_document::bool_scalar(true)));
  const auto start = doc.get_heads();

  ASSERT_TRUE(host.dispatch_with_context(doc, "note", Note{"a", "1"}, ActionContext{}));
  const auto after_first = doc.get_heads();
  ASSERT_TRUE(host.dispatch_with_context(doc, "note", Note{"b", "2"}, ActionContext{}));
  EXPECT_TRUE(host.reports().empty());  // not recording
  EXPECT_EQ(host.last_payload(), (zelk_actions::ActionPayload{"note", "b=2"}));
  // take_baseline gives the heads from before the first dispatch, which come after the "seed"
  // write, and clears them, so a second call gives nullopt.
  EXPECT_EQ(host.take_baseline(), start);
  EXPECT_EQ(host.take_baseline(), std::nullopt);

  // After the take, this dispatch takes a fresh baseline, which the test expects to be neither
  // start nor after_first.
  ASSERT_TRUE(host.dispatch_with_context(doc, "note", Note{"c", "3"}, ActionContext{}));
  EXPECT_NE(host.baseline(), start);
  EXPECT_NE(host.baseline(), after_first);
}

TEST(ActionHost, AFailedOrUnencodableRunLeavesTheHostAsItWas) {
  Document doc;
  ActionHost host;
  host.set_recording(true);
  NoteExecutor::runs = 0;

  auto refused = host.dispatch_with_context(doc, "note", Note{"a", "1", true}, ActionContext{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "refused");
  // The refused run did reach apply, so runs is 1.
  EXPECT_EQ(NoteExecutor::runs, 1);

  auto unencodable =
      host.dispatch_with_context(doc, "note", Note{"a", "1", false, true}, ActionContext{});
  ASSERT_FALSE(unencodable);
  EXPECT_EQ(unencodable.error().kind, ActionError::Kind::Encoding);
  // Encoding fails before any executor exists, so runs stays 1 and the error kind is Encoding.
  EXPECT_EQ(NoteExecutor::runs, 1);  // nothing dispatched

  EXPECT_TRUE(host.reports().empty());
  EXPECT_FALSE(host.baseline());
  EXPECT_FALSE(host.last_payload());
  // Neither run wrote anything, so the document still has no heads.
  EXPECT_TRUE(doc.get_heads().empty());
}

TEST(ActionContext, EnrichingFillsOnlyEmptyFields) {
  ActionContext given{"org.zelk.Mail", "Mail", "Set read", "", ""};
  ActionContext host{"other.app", "Other", "Other label", "palette", "mail.mailbox"};
  // Only the two empty fields take the host's values; the filled ones are kept even though the
  // host has its own.
  EXPECT_EQ(given.enriched_by(host),
            (ActionContext{"org.zelk.Mail", "Mail", "Set read", "palette", "mail.mailbox"}));
}

TEST(ActionRegistry, DecodesRegisteredKindsAndReplacesFactories) {
  zelk_actions::ActionRegistry registry;
  // Builds a decoder tagged with `tag` that refuses empty bytes and otherwise makes a NoteExecutor
  // writing the bytes under the tag as key.
  const auto factory = [](std::string tag) {
    return
        [tag](std::string_view kind,
              std::string_view bytes) -> std::expected<zelk_actions::TypedActionBox, ActionError> {
          if (bytes.empty()) return std::unexpected(ActionError::undecodable(kind, "empty"));
          return std::make_unique<NoteExecutor>(Note{tag, std::string(bytes)});
        };
  };
  registry.register_kind("note", factory("first"));
  // The second registration replaces the first, so executing "note" writes under "second" and not
  // under "first".
  registry.register_kind("note", factory("second"));
  ASSERT_TRUE(registry.contains("note"));

  Document doc;
  zelk_actions::LocalTransport transport;
  ASSERT_TRUE(registry.execute(doc, {"note", "x"}, transport));
  EXPECT_TRUE(doc.get(ROOT, std::string("second")).value());
  EXPECT_FALSE(doc.get(ROOT, std::string("first")).value());
  // A successful execute adds one record to the transport, carrying the document's actor id.
  ASSERT_EQ(transport.records().size(), 1u);
  EXPECT_EQ(transport.records()[0].actor, doc.actor_id());

  auto undecodable = registry.execute(doc, {"note", ""}, transport);
  ASSERT_FALSE(undecodable);
  EXPECT_EQ(undecodable.error(), ActionError::undecodable("note", "empty"));
  auto unknown = registry.execute(doc, {"other", "x"}, transport);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind, ActionError::Kind::UnknownKind);
  // Neither the undecodable bytes nor the unknown kind reached the transport, so it still holds
  // one record.
  EXPECT_EQ(transport.records().size(), 1u);
}

TEST(Humanize, IdentifiersBecomeSentenceCaseLabels) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // A capital starts a new lower-case word, underscores and hyphens become spaces, a run of
  // capitals such as "HTML" stays one word before the next capitalised word, a digit stays with
  // the letters before it, and an empty input stays empty.
  const Case cases[] = {
      {"SetRead", "Set read"},
      {"DiscardDraft", "Discard draft"},
      {"Move", "Move"},
      {"save_draft", "Save draft"},
      {"HTMLBody", "Html body"},
      {"mark-read", "Mark read"},
      {"Add2Label", "Add2 label"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zelk_actions::humanize_identifier(c.input), c.expected) << c.input;
  }
}

}  // namespace
