/*
 * Tests ComposeWindow state and commands without routing events. They cover how reset, prefill,
 * prefill_with_cc, open_draft and fill_sample_draft set the focus, the Cc/Bcc rows and the title.
 * They cover what compose_command answers and which rejected commands leave untouched. They cover
 * how the link prompt, attachments and format switches reach draft(), how draft() round-trips
 * through open_draft, and how still_holds and changed_since_opened tell compositions apart. The
 * last test checks that recipient_text writes names that parse_recipients reads back to the same
 * addresses.
 */
#include <gtest/gtest.h>

#include "compose/recipient_text.hpp"
#include "compose_fixture.hpp"
#include "outgoing/recipients.hpp"

namespace {

using mail::DraftData;
using mail::compose::ComposeField;
using mail::compose::ComposeOutcome;
using mail::compose::ComposeWindow;
using mail::wysiwyg::BlockKind;
using mail::wysiwyg::TextStyle;
using zelk_ui::Invocation;
using namespace compose_test;

TEST(ComposeWindowState, ResetOpensABlankWindowKeepingDockAndFormat) {
  // A new window is closed. reset opens it blank and unplaced, but keeps the dock and format set
  // earlier.
  ComposeWindow w(true);
  EXPECT_FALSE(w.is_open());
  w.toggle_dock();
  w.prefill("a@example.com", "Hi", "body");
  w.add_attachment(attachment(1));
  w.reset();
  EXPECT_TRUE(w.is_open());
  EXPECT_FALSE(w.placed());
  EXPECT_TRUE(w.docked());
  EXPECT_TRUE(w.plain_text_mode());
  EXPECT_EQ(w.focus(), ComposeField::To);
  EXPECT_TRUE(w.to_input().focused());
  // The attachment added before reset is cleared too, since the draft equals an empty DraftData.
  EXPECT_EQ(w.draft(), DraftData{});
  EXPECT_EQ(w.title(), "");
}

// Cc and Bcc are shown if either one holds something. Opening a draft always puts the focus in the
// body.
TEST(ComposeWindowState, FillersShowCcAndBccOnlyWhenTheyHoldSomething) {
  struct Case {
    const char* name;
    DraftData draft;
    bool shown;
  };
  const Case cases[] = {
      {"empty cc, non-empty bcc", draft("a@x", "", "b@x"), true},
      {"cc only", draft("a@x", "c@x"), true},
      {"both empty", draft("a@x"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ComposeWindow w(false);
    w.open_draft(c.draft);
    EXPECT_EQ(w.show_cc_bcc(), c.shown);
    EXPECT_EQ(w.focus(), ComposeField::Body);
  }
  ComposeWindow w(false);
  // A Cc of only spaces counts as empty, so the field is left blank and hidden. A Cc with an
  // address keeps its surrounding spaces exactly as given.
  w.prefill_with_cc("a@x", "   ", "Re: x", "");
  EXPECT_FALSE(w.show_cc_bcc());
  EXPECT_EQ(w.cc_input().text(), "");
  w.prefill_with_cc("a@x", " c@x ", "Re: x", "");
  EXPECT_TRUE(w.show_cc_bcc());
  EXPECT_EQ(w.cc_input().text(), " c@x ");
}

// The title is the subject itself, and it is empty when there is no subject rather than a
// placeholder.
TEST(ComposeWindowState, TitleFollowsTheSubject) {
  ComposeWindow w(false);
  w.open_draft(draft("a@x"));
  EXPECT_EQ(w.title(), "");
  w.open_draft(draft("", "", "", "Plan"));
  EXPECT_EQ(w.title(), "Plan");
  w.prefill("a@x", "", "");
  EXPECT_EQ(w.title(), "");
  w.prefill("a@x", "Re: Plan", "");
  EXPECT_EQ(w.title(), "Re: Plan");
}

// Even empty, a rich draft carries an HTML body of one empty paragraph, while a plain draft
// carries no HTML at all.
TEST(ComposeWindowState, DraftOfAnEmptyRichEditorCarriesAnEmptyParagraph) {
  ComposeWindow rich(false);
  rich.reset();
  const DraftData d = rich.draft();
  EXPECT_EQ(d.body, "");
  EXPECT_EQ(d.html_body, "<p></p>");
  ComposeWindow plain(true);
  plain.reset();
  EXPECT_EQ(plain.draft().html_body, std::nullopt);
}

// Each id accepts only certain values. A wrong value, an unknown id or an empty id is Rejected,
// and the draft and open state stay as they were. Send, Save and Attach are reported for the
// application to act on.
TEST(ComposeWindowCommands, OutcomesAndRejections) {
  struct Case {
    const char* id;
    mail::compose::CommandValue value;
    ComposeOutcome outcome;
  };
  const Case cases[] = {
      {"send", Invocation::Activate, ComposeOutcome::Send},
      {"save", Invocation::Activate, ComposeOutcome::Save},
      {"attach", Invocation::Activate, ComposeOutcome::Attach},
      {"send", set_value("x"), ComposeOutcome::Rejected},
      {"save", Invocation::Focus, ComposeOutcome::Rejected},
      {"cc-bcc", Invocation::Focus, ComposeOutcome::Rejected},
      {"to", Invocation::Toggle, ComposeOutcome::Rejected},
      {"body", Invocation::Expand, ComposeOutcome::Rejected},
      {"link", Invocation::Toggle, ComposeOutcome::Rejected},
      {"discard", Invocation::Focus, ComposeOutcome::Rejected},
      {"bold", set_value("x"), ComposeOutcome::Rejected},
      {"nonsense", Invocation::Activate, ComposeOutcome::Rejected},
      {"", Invocation::Activate, ComposeOutcome::Rejected},
      {"to", Invocation::Focus, ComposeOutcome::Handled},
      {"subject", set_value("Plan"), ComposeOutcome::Handled},
      {"cc-bcc", Invocation::Toggle, ComposeOutcome::Handled},
      {"heading-1", Invocation::Activate, ComposeOutcome::Handled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ComposeWindow w(false);
    w.prefill("a@x", "s", "body");
    const DraftData before = w.draft();
    EXPECT_EQ(w.compose_command(c.id, c.value), c.outcome);
    // Handled commands may change the draft, so only the other outcomes are checked for no change.
    if (c.outcome != ComposeOutcome::Handled) {
      EXPECT_EQ(w.draft(), before);
      EXPECT_TRUE(w.is_open());
    }
  }
  ComposeWindow w(false);
  w.prefill("a@x", "s", "body");
  // Discard closes the window and clears the focus, but the text stays readable through draft().
  EXPECT_EQ(w.compose_command("discard", Invocation::Activate), ComposeOutcome::Discarded);
  EXPECT_FALSE(w.is_open());
  EXPECT_EQ(w.focus(), ComposeField::None);
  EXPECT_EQ(w.draft().subject, "s");
}

TEST(ComposeWindowCommands, FieldAndBodyValuesAndFormattingReachTheEditor) {
  ComposeWindow w(false);
  w.reset();
  w.compose_command("to", set_value("a@x"));
  // The CRLF becomes one line break and "> quoted" becomes a quote block. Toggling the quote turns
  // it back into a paragraph, so the draft body ends without the "> " marker.
  w.compose_command("body", set_value("line one\r\n> quoted"));
  w.compose_command("body", Invocation::Focus);
  EXPECT_EQ(w.focus(), ComposeField::Body);
  EXPECT_TRUE(w.editor().focused());
  w.compose_command("quote", Invocation::Toggle);  // the caret is in the quote: back to paragraph
  EXPECT_EQ(w.editor().current_block_kind(), BlockKind::paragraph());
  w.compose_command("bold", Invocation::Activate);
  EXPECT_TRUE(w.editor().active_styles().bold);
  const DraftData d = w.draft();
  EXPECT_EQ(d.to, "a@x");
  EXPECT_EQ(d.body, "line one\nquoted");
}

TEST(ComposeWindowCommands, LinkPromptInsertsTheTrimmedUrlIntoTheRichBodyOnly) {
  ComposeWindow w(false);
  w.prefill("a@x", "s", "");
  w.compose_command("link", Invocation::Activate);
  ASSERT_TRUE(w.link_prompt_open());
  EXPECT_EQ(w.link_prompt_input()->text(), "https://");
  EXPECT_EQ(w.focus(), ComposeField::None);
  // A URL of only spaces inserts nothing, closes the prompt and leaves the focus nowhere.
  w.link_prompt_input()->set_text("   ");
  w.confirm_link_prompt();
  EXPECT_FALSE(w.link_prompt_open());
  EXPECT_EQ(w.focus(), ComposeField::None);
  EXPECT_EQ(w.draft().body, "");

  w.open_link_prompt();
  // The URL is trimmed and inserted as an underlined link, and the focus returns to the body.
  w.link_prompt_input()->set_text("  https://x.example/  ");
  w.confirm_link_prompt();
  EXPECT_EQ(w.focus(), ComposeField::Body);
  EXPECT_EQ(w.draft().html_body,
            "<p><a href=\"https://x.example/\"><u>https://x.example/</u></a></p>");

  // The plain composer closes the prompt but leaves its text unchanged.
  ComposeWindow plain(true);
  plain.prefill("a@x", "s", "text");
  plain.open_link_prompt();
  plain.link_prompt_input()->set_text("https://x.example/");
  plain.confirm_link_prompt();
  EXPECT_EQ(plain.draft().body, "text");
}

TEST(ComposeWindowAttachments, TheSeventeenthOrADuplicateIsRefused) {
  ComposeWindow w(false);
  w.reset();
  // Sixteen attachments are accepted; the seventeenth is refused with the message below, and the
  // count stays at 16.
  for (unsigned i = 1; i <= 16; ++i) ASSERT_TRUE(w.add_attachment(attachment(i)));
  const auto refused = w.add_attachment(attachment(17));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Attachment is invalid, duplicated, or exceeds Mail's draft limits");
  EXPECT_EQ(w.attachments().size(), 16u);

  ComposeWindow d(false);
  d.reset();
  ASSERT_TRUE(d.add_attachment(attachment(1, "a.txt")));
  // Content id 1 again is refused even under another name, and a name containing "/" is refused,
  // so only the first attachment remains.
  EXPECT_FALSE(d.add_attachment(attachment(1, "b.txt")));
  EXPECT_FALSE(d.add_attachment(attachment(2, "bad/name")));
  EXPECT_EQ(d.attachments(), (std::vector{attachment(1, "a.txt")}));
}

// Bold, the link and the heading are set on the first line before switching. After going to plain
// text and back only the quote block survives, and the heading returns as a plain paragraph.
TEST(ComposeWindowFormat, ARoundTripKeepsOnlyQuotes) {
  ComposeWindow w(false);
  w.prefill("a@x", "s", "plain\n> quoted");
  auto& e = w.editor();
  e.select({0, 0}, {0, 5});
  e.toggle_style(TextStyle::Bold);
  e.insert_link("https://x.example/");
  e.set_cursor({0, 0});
  e.set_block_kind(BlockKind::heading(1));
  w.compose_command("format", Invocation::Activate);
  EXPECT_TRUE(w.plain_text_mode());
  EXPECT_EQ(w.plain_body().text(), "plain\n> quoted");
  EXPECT_TRUE(w.plain_body().focused());
  w.compose_command("format", Invocation::Toggle);
  EXPECT_FALSE(w.plain_text_mode());
  EXPECT_TRUE(w.editor().focused());
  EXPECT_EQ(w.draft().html_body, "<p>plain</p><blockquote>quoted</blockquote>");
}

// A prepared invitation reaches the window only inside a draft: it must survive to sending and
// saving, or the message goes out without it and the next save deletes it.
TEST(ComposeWindowDrafts, CalendarPayloadTravelsFromTheOpenedDraftToItsDraft) {
  ComposeWindow w(false);
  DraftData stored = draft("a@x", "", "", "Meet", "See you");
  stored.calendar_ics = "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n";
  // The ICS text is carried through an edit of another field, and reset drops it.
  w.open_draft(stored);
  w.compose_command("subject", set_value("Meet today"));
  EXPECT_EQ(w.draft().calendar_ics, stored.calendar_ics);
  w.reset();
  EXPECT_EQ(w.draft().calendar_ics, std::nullopt);
}

// A draft saved from the sample opens with the same blocks and gives back an equal draft, so the
// rich body is rebuilt from the editor's own HTML.
TEST(ComposeWindowDrafts, RichBodyComesBackFromTheEditorsOwnHtml) {
  ComposeWindow author(false);
  author.fill_sample_draft("Ana <ana@x>");
  const DraftData saved = author.draft();

  ComposeWindow w(false);
  w.open_draft(saved);
  EXPECT_EQ(w.draft(), saved);
  EXPECT_EQ(w.editor().blocks(), author.editor().blocks());
}

// HTML that the editor did not write opens as its plain text and is returned unchanged until the
// body is edited. After that the plain composer returns no HTML and the rich composer returns its
// own paragraph markup.
TEST(ComposeWindowDrafts, ForeignHtmlOpensAsPlainTextAndIsKeptUntilTheBodyChanges) {
  DraftData stored = draft("a@x", "", "", "", "Hello");
  stored.html_body = "<div style=\"x\">Hello</div>";
  for (bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain composer" : "rich composer");
    ComposeWindow w(plain);
    w.open_draft(stored);
    EXPECT_EQ(w.draft().html_body, stored.html_body);
    EXPECT_EQ(w.draft().body, "Hello");
    if (plain) {
      w.plain_body().set_text("Hello!");
    } else {
      w.editor().handle_key(zelk_ui::KeyEvent{zelk_ui::KeyState::Pressed, std::string("!")}, {});
    }
    const DraftData edited = w.draft();
    EXPECT_EQ(edited.body, "Hello!");
    EXPECT_EQ(edited.html_body, plain ? std::nullopt : std::optional<std::string>("<p>Hello!</p>"));
  }
}

// Delivery may arrive after the user edited the message or started another one: only the
// composition that was sent, unchanged, may be closed by it.
TEST(ComposeWindowDrafts, StillHoldsOnlyTheUnchangedCompositionThatWasSent) {
  ComposeWindow w(false);
  w.prefill("a@x", "Plan", "body");
  const auto composition = w.composition();
  const DraftData sent = w.draft();
  EXPECT_TRUE(w.still_holds(composition, sent));

  w.compose_command("subject", set_value("Plan v2"));
  EXPECT_FALSE(w.still_holds(composition, sent));
  w.compose_command("subject", set_value("Plan"));
  EXPECT_TRUE(w.still_holds(composition, sent));

  w.prefill("a@x", "Plan", "body");  // the same text, but a new composition
  EXPECT_EQ(w.draft(), sent);
  EXPECT_FALSE(w.still_holds(composition, sent));
  EXPECT_TRUE(w.still_holds(w.composition(), sent));
  w.close();
  EXPECT_FALSE(w.still_holds(w.composition(), sent));
}

// Closing keeps a composition the user changed; what it was opened with is no change.
TEST(ComposeWindowDrafts, ChangedSinceOpenedSeesOnlyWhatTheUserDid) {
  DraftData stored;
  stored.to = "a@x";
  stored.subject = "Kept";
  stored.body = "Notes";
  stored.html_body = "<div>Notes</div>";  // foreign HTML, kept while the body is unchanged
  struct Case {
    const char* name;
    void (*open)(ComposeWindow&, const DraftData&);
    void (*then)(ComposeWindow&);
    bool changed;
  };
  // The captureless lambdas convert to the function-pointer fields of Case.
  const auto nothing = [](ComposeWindow&) {};
  const Case cases[] = {
      {"a new message", [](ComposeWindow& w, const DraftData&) { w.reset(); }, nothing, false},
      {"a reply", [](ComposeWindow& w, const DraftData&) { w.prefill("a@x", "Re: x", "> q"); },
       nothing, false},
      {"a reply to all",
       [](ComposeWindow& w, const DraftData&) { w.prefill_with_cc("a@x", "b@x", "Re: x", "> q"); },
       nothing, false},
      {"a stored draft", [](ComposeWindow& w, const DraftData& d) { w.open_draft(d); }, nothing,
       false},
      {"the sample draft", [](ComposeWindow& w, const DraftData&) { w.fill_sample_draft("a@x"); },
       nothing, false},
      {"only the format switched",
       [](ComposeWindow& w, const DraftData&) { w.prefill("a@x", "Plan", "body"); },
       [](ComposeWindow& w) { w.toggle_format(); }, false},
      {"typed back to what it was",
       [](ComposeWindow& w, const DraftData&) { w.prefill("a@x", "Plan", "body"); },
       [](ComposeWindow& w) {
         w.compose_command("subject", set_value("Plan!"));
         w.compose_command("subject", set_value("Plan"));
       },
       false},
      {"a subject typed", [](ComposeWindow& w, const DraftData&) { w.reset(); },
       [](ComposeWindow& w) { w.compose_command("subject", set_value("Plan")); }, true},
      {"a reply written",
       [](ComposeWindow& w, const DraftData&) { w.prefill("a@x", "Re: x", "> q"); },
       [](ComposeWindow& w) { w.compose_command("body", set_value("Yes.\n> q")); }, true},
      {"a stored draft edited", [](ComposeWindow& w, const DraftData& d) { w.open_draft(d); },
       [](ComposeWindow& w) { w.compose_command("cc", set_value("c@x")); }, true},
      {"a file attached", [](ComposeWindow& w, const DraftData&) { w.reset(); },
       [](ComposeWindow& w) { ASSERT_TRUE(w.add_attachment(attachment(1))); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComposeWindow w(false);
    c.open(w, stored);
    c.then(w);
    EXPECT_EQ(w.changed_since_opened(), c.changed);
    w.close();
    // The answer is read again after close, because closing is when the application decides
    // whether to keep the composition.
    EXPECT_EQ(w.changed_since_opened(), c.changed) << "closing keeps the answer";
  }
}

// The sample opens in rich mode even in a window built for plain text, with Cc and Bcc hidden and
// the focus in the body.
TEST(ComposeWindowDrafts, SampleDraftOpensRichWithItsBlocks) {
  ComposeWindow w(true);
  w.fill_sample_draft("Ana Lima <ana@example.com>");
  EXPECT_FALSE(w.plain_text_mode());
  EXPECT_FALSE(w.show_cc_bcc());
  EXPECT_EQ(w.title(), "");
  EXPECT_EQ(w.focus(), ComposeField::Body);
  EXPECT_TRUE(w.editor().focused());
  EXPECT_EQ(w.draft().subject, "Re: Launch plan for the spatial shell");
  EXPECT_EQ(w.draft().body,
            "Launch sequencing\nThanks both — the new order is tiling → sandbox → streaming.\n"
            "• Tiling engine skeleton by Wednesday\n• Bubblewrap sandbox policy review\n"
            "• Collaboration buffer streaming last\n> Don't ship streaming before the policy is "
            "solid.");
  EXPECT_EQ(w.editor().blocks()[0].kind, BlockKind::heading(2));
  // Block 1 ends with a full stop and has character 31 in bold; block 5, the quote, starts in
  // italics.
  EXPECT_TRUE(w.editor().blocks()[1].chars.back().ch == U'.' &&
              w.editor().blocks()[1].chars[31].bold);
  EXPECT_TRUE(w.editor().blocks()[5].chars[0].italic);
}

// A display name with a separator once gave a recipient "Doe" and a refused send.
TEST(RecipientText, NamesAreWrittenSoTheParserReadsBackTheSameAddresses) {
  struct Case {
    const char* name;
    std::optional<std::string> display;
    const char* text;
  };
  const Case cases[] = {
      {"comma", "Doe, Jane", "Doe Jane <jane@example.com>"},
      {"semicolon and quotes", "\"Jane; Doe\"", "Jane Doe <jane@example.com>"},
      {"angle brackets", "<Jane>", "Jane <jane@example.com>"},
      {"nothing left", " ,; ", "jane@example.com"},
      {"no name", std::nullopt, "jane@example.com"},
      {"control characters", "Jane\r\nDoe", "JaneDoe <jane@example.com>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mail::Contact contact{c.display, "jane@example.com"};
    const std::string text = mail::compose::recipient_text(contact);
    EXPECT_EQ(text, c.text);
    const auto parsed = mail::outgoing::parse_recipients(text);
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].address, "jane@example.com");
  }
  const std::vector<mail::Contact> list{{"Doe, Jane", "jane@example.com"},
                                        {std::nullopt, "bob@example.com"}};
  // A list with a name containing a comma still parses into exactly two recipients, in order.
  const auto parsed = mail::outgoing::parse_recipients(mail::compose::recipient_list_text(list));
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[0].address, "jane@example.com");
  EXPECT_EQ(parsed[1].address, "bob@example.com");
}

}  // namespace
