/*
 * Drives WysiwygEditor through key events, clicks, selections, pasting, links, and style and
 * block-kind toggles, then checks its blocks, caret and selection. Each block holds one entry per
 * code point, with its own style flags and an optional index into that block's links table. The
 * tests follow these indices across joins, splits and deletions. The fixture's editor_with builds
 * an editor from plain text with the caret at the end, and texts joins block texts with "|".
 * handle_key returns whether the editor used the key or left it to the window.
 */
#include <gtest/gtest.h>

#include <functional>

#include "wysiwyg_fixture.hpp"

namespace {

using mail::wysiwyg::BlockKind;
using mail::wysiwyg::BlockTag;
using mail::wysiwyg::TextPosition;
using mail::wysiwyg::TextStyle;
using mail::wysiwyg::WysiwygEditor;
using zelk_ui::NamedKey;
using namespace wysiwyg_test;

// Control+B with no selection turns bold on for what is typed next. Moving the caret by arrow,
// click or Enter ends it, so the z typed afterwards, found just before the caret, is plain.
TEST(WysiwygEditing, PendingBoldStylesTypingUntilTheCaretMoves) {
  struct Case {
    const char* name;
    std::function<void(WysiwygEditor&)> end_pending;
  };
  const Case cases[] = {
      {"Left", [](WysiwygEditor& e) { e.handle_key(key(NamedKey::ArrowLeft), {}); }},
      {"Right", [](WysiwygEditor& e) { e.handle_key(key(NamedKey::ArrowRight), {}); }},
      {"click", [](WysiwygEditor& e) { e.place_cursor_at(0, 0); }},
      {"Enter", [](WysiwygEditor& e) { e.handle_key(key(NamedKey::Enter), {}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The caret starts after "x", so "ab" lands at offsets 1 and 2.
    auto e = editor_with("x");
    ASSERT_TRUE(e.handle_key(typed("b"), control()));
    type(e, "ab");
    const auto& chars = e.blocks()[0].chars;
    ASSERT_EQ(chars.size(), 3u);
    EXPECT_FALSE(chars[0].bold);
    EXPECT_TRUE(chars[1].bold && chars[2].bold);
    EXPECT_TRUE(e.active_styles().bold);
    c.end_pending(e);
    EXPECT_FALSE(e.active_styles().bold);
    type(e, "z");
    const auto at = e.cursor();
    EXPECT_FALSE(e.blocks()[at.block].chars[at.offset - 1].bold);
  }
}

TEST(WysiwygEditing, ToggleOnAPartlyStyledSelectionStylesAllThenClears) {
  auto e = editor_with("abcd");
  e.select({0, 0}, {0, 2});
  e.toggle_style(TextStyle::Bold);  // "ab" bold
  e.select({0, 0}, {0, 4});
  // With only "ab" bold, the whole-line selection reads as not bold. The first toggle then styles
  // all four characters, and the second clears all four.
  EXPECT_FALSE(e.active_styles().bold);
  e.toggle_style(TextStyle::Bold);
  for (const auto& c : e.blocks()[0].chars) EXPECT_TRUE(c.bold);
  EXPECT_TRUE(e.active_styles().bold);
  e.toggle_style(TextStyle::Bold);
  for (const auto& c : e.blocks()[0].chars) EXPECT_FALSE(c.bold);
}

TEST(WysiwygEditing, BlockKindButtonsToggle) {
  auto e = editor_with("title");
  e.set_block_kind(BlockKind::heading(2));
  // Choosing another heading level replaces the level; choosing the current kind again returns to
  // paragraph.
  e.set_block_kind(BlockKind::heading(1));
  EXPECT_EQ(e.current_block_kind(), BlockKind::heading(1));
  e.set_block_kind(BlockKind::heading(1));
  EXPECT_EQ(e.current_block_kind(), BlockKind::paragraph());

  auto list = editor_with("a\nb\nc");
  // The selection ends at offset 0 of block 2, yet block 2 changes too: every block the selection
  // touches counts.
  list.select({0, 1}, {2, 0});
  list.set_block_kind(BlockKind::bullet());
  for (const auto& b : list.blocks()) EXPECT_EQ(b.kind, BlockKind::bullet());
  list.set_block_kind(BlockKind::bullet());
  for (const auto& b : list.blocks()) EXPECT_EQ(b.kind, BlockKind::paragraph());
}

TEST(WysiwygEditing, EnterSplitsListItemsLeavesEmptyOnesAndEndsHeadings) {
  auto e = editor_with("onetwo");
  e.set_block_kind(BlockKind::bullet());
  // Offset 3 lies between "one" and "two". The new item keeps the bullet kind and gets the caret.
  e.set_cursor({0, 3});
  e.handle_key(key(NamedKey::Enter), {});
  EXPECT_EQ(texts(e), "one|two");
  EXPECT_EQ(e.blocks()[1].kind, BlockKind::bullet());
  EXPECT_EQ(e.cursor(), (TextPosition{1, 0}));

  e.set_cursor({1, 3});
  e.handle_key(key(NamedKey::Enter), {});  // a new empty item
  ASSERT_EQ(e.blocks().size(), 3u);
  // Enter in an empty item turns it into a paragraph instead of adding a block.
  e.handle_key(key(NamedKey::Enter), {});  // leaves the list
  EXPECT_EQ(e.blocks().size(), 3u);
  EXPECT_EQ(e.blocks()[2].kind, BlockKind::paragraph());

  auto h = editor_with("Heading");
  h.set_block_kind(BlockKind::heading(1));
  h.handle_key(key(NamedKey::Enter), {});
  EXPECT_EQ(h.blocks()[1].kind, BlockKind::paragraph());
}

TEST(WysiwygEditing, MovedCharactersKeepTheirOwnLinkTargets) {
  auto e = editor_with("first\nsecond");
  // Links "sec" first, then "f". Each block keeps its own links table, and its characters hold
  // indices into that table.
  e.select({1, 0}, {1, 3});
  e.insert_link("https://b.example/");
  e.select({0, 0}, {0, 1});
  e.insert_link("https://a.example/");

  // Backspace at the start of the second block joins it to the first.
  e.set_cursor({1, 0});
  e.handle_key(key(NamedKey::Backspace), {});
  ASSERT_EQ(texts(e), "firstsecond");
  const auto& joined = e.blocks()[0];
  ASSERT_TRUE(joined.chars[5].link.has_value());
  // After the join, 's' at offset 5 still resolves to the b target and 'f' to the a target,
  // through the merged table.
  EXPECT_EQ(joined.links[*joined.chars[5].link], "https://b.example/");
  EXPECT_EQ(joined.links[*joined.chars[0].link], "https://a.example/");

  // Enter splits it again: the tail's link moves with it.
  e.set_cursor({0, 5});
  e.handle_key(key(NamedKey::Enter), {});
  const auto& tail = e.blocks()[1];
  EXPECT_EQ(tail.links[*tail.chars[0].link], "https://b.example/");
  // 'o' at offset 3 was never linked.
  EXPECT_FALSE(tail.chars[3].link.has_value());

  // Deleting across blocks moves the end block's rest the same way.
  e.select({0, 2}, {1, 1});
  // "fi" plus what follows the 's' of "second" gives "fiecond". The 'e' now at offset 2 carried
  // the b link.
  e.handle_key(key(NamedKey::Delete), {});
  EXPECT_EQ(texts(e), "fiecond");
  EXPECT_EQ(e.blocks()[0].links[*e.blocks()[0].chars[2].link], "https://b.example/");
}

TEST(WysiwygEditing, DeleteAndArrowsStopAtTheEndsOfTheText) {
  auto e = editor_with("ab\ncd");
  // The caret starts at {1,2}, the very end, so Delete and Right do nothing there.
  e.handle_key(key(NamedKey::Delete), {});
  EXPECT_EQ(texts(e), "ab|cd");
  e.handle_key(key(NamedKey::ArrowRight), {});
  EXPECT_EQ(e.cursor(), (TextPosition{1, 2}));
  e.set_cursor({0, 2});
  // Delete at the end of a block joins the next block to it.
  e.handle_key(key(NamedKey::Delete), {});
  EXPECT_EQ(texts(e), "abcd");
  e.set_cursor({0, 0});
  e.handle_key(key(NamedKey::ArrowLeft), {});
  e.handle_key(key(NamedKey::Backspace), {});
  EXPECT_EQ(e.cursor(), (TextPosition{0, 0}));
  EXPECT_EQ(texts(e), "abcd");
}

TEST(WysiwygEditing, ShiftArrowsSelectAcrossBlocksByWholeCharacters) {
  // Offsets count code points: the emoji is offset 1, and {0,2} is the end of the first block. Two
  // steps right from {0,1} pass the emoji and reach the start of block 1. Backspace at {0,2}
  // removes the whole emoji.
  auto e = editor_with("a😀\nb");
  e.set_cursor({0, 1});
  e.handle_key(key(NamedKey::ArrowRight), shift());
  e.handle_key(key(NamedKey::ArrowRight), shift());
  const auto range = e.selection_range();
  ASSERT_TRUE(range);
  EXPECT_EQ(range->first, (TextPosition{0, 1}));
  EXPECT_EQ(range->second, (TextPosition{1, 0}));
  e.set_cursor({0, 2});
  e.handle_key(key(NamedKey::Backspace), {});
  EXPECT_EQ(texts(e), "a|b");
}

// A letter with its combining mark, or an emoji with its skin tone, is one caret step and one
// deletion: typing after a step never lands between its parts.
TEST(WysiwygEditing, ArrowsAndDeletionsStepOverWholeClusters) {
  // Offsets are e 0, the combining acute 1, thumbs up 2 and skin tone 3. {0,3} sits inside the
  // second cluster, and Left goes to its start at 2; the next Left passes both parts of é to reach
  // 0.
  auto e = editor_with("e\u0301\U0001F44D\U0001F3FD");
  e.set_cursor({0, 3});
  e.handle_key(key(NamedKey::ArrowLeft), {});
  EXPECT_EQ(e.cursor(), (TextPosition{0, 2}));
  e.handle_key(key(NamedKey::ArrowLeft), {});
  EXPECT_EQ(e.cursor(), (TextPosition{0, 0}));
  e.handle_key(key(NamedKey::ArrowRight), {});
  EXPECT_EQ(e.cursor(), (TextPosition{0, 2}));
  // Delete at 2 removes thumb and tone together; Backspace at 2 then removes the e with its mark.
  e.handle_key(key(NamedKey::Delete), {});
  EXPECT_EQ(texts(e), "e\u0301");
  e.handle_key(key(NamedKey::Backspace), {});
  EXPECT_EQ(texts(e), "");
}

TEST(WysiwygEditing, LinkWithoutSelectionInsertsTheUrlUnderlinedAndTypingGoesOnAfterIt) {
  auto e = editor_with("see ");
  e.insert_link("https://x.example/");
  EXPECT_EQ(texts(e), "see https://x.example/");
  EXPECT_FALSE(e.selection_range());
  // "see " is 4 code points and the URL is 18, so the caret lands at 22.
  EXPECT_EQ(e.cursor(), (TextPosition{0, 22}));
  // What the user types next follows the link instead of replacing it.
  type(e, " ok");
  EXPECT_EQ(texts(e), "see https://x.example/ ok");
  const auto& b = e.blocks()[0];
  // The space at offset 3 stays unlinked. Offsets 4 to 21 carry underline and the link, and the
  // text typed at 22 gets neither.
  EXPECT_FALSE(b.chars[3].link.has_value());
  for (std::size_t i = 4; i < 22; ++i) {
    EXPECT_TRUE(b.chars[i].underline);
    EXPECT_EQ(b.links[*b.chars[i].link], "https://x.example/");
  }
  EXPECT_FALSE(b.chars[22].link.has_value());
  EXPECT_FALSE(b.chars[22].underline);
  e.insert_link("  \t ");  // blank: ignored
  EXPECT_EQ(e.blocks()[0].links.size(), 1u);
  e.set_cursor({0, 0});
  e.insert_link("https://a\nb.example/");  // a line break cannot enter a block
  EXPECT_EQ(e.blocks()[0].text().substr(0, 19), "https://ab.example/");
}

TEST(WysiwygEditing, SelectAllThenTypingLeavesOneBlockOfTheFirstKind) {
  auto e = editor_with("> quoted\nplain\nmore");
  // Control+A selects all three blocks. Typing replaces them with one block that keeps the first
  // block's kind, the quote made from "> quoted".
  ASSERT_TRUE(e.handle_key(typed("A"), control()));
  type(e, "x");
  ASSERT_EQ(e.blocks().size(), 1u);
  EXPECT_EQ(texts(e), "x");
  EXPECT_EQ(e.blocks()[0].kind, BlockKind::quote());
}

// AltGr arrives as Control with Alt: its characters are typed, never taken for shortcuts. Control
// alone acts only for the letters the editor knows and types nothing else.
TEST(WysiwygEditing, ShortcutsNeedControlWithoutAlt) {
  struct Case {
    const char* name;
    zelk_ui::Modifiers modifiers;
    const char* text;
    bool handled;
    const char* typed;
    bool bold;
  };
  const zelk_ui::Modifiers altgr{.control = true, .alt = true};
  // Control+B with a capital B still toggles bold, and Super+b does the same. Control+V and
  // Control+S return false, so the window can act, and nothing is typed.
  const Case cases[] = {
      {"AltGr @", altgr, "@", true, "@", false},
      {"AltGr {", altgr, "{", true, "{", false},
      {"AltGr }", altgr, "}", true, "}", false},
      {"AltGr [", altgr, "[", true, "[", false},
      {"AltGr ]", altgr, "]", true, "]", false},
      {"AltGr backslash", altgr, "\\", true, "\\", false},
      {"AltGr |", altgr, "|", true, "|", false},
      {"AltGr b is a letter", altgr, "b", true, "b", false},
      {"Control+B", control(), "B", true, "", true},
      {"Super+b", zelk_ui::Modifiers{.super_key = true}, "b", true, "", true},
      {"Control+V is the window's", control(), "v", false, "", false},
      {"Control+S is the window's", control(), "s", false, "", false},
      {"plain letter", {}, "q", true, "q", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = editor_with("");
    EXPECT_EQ(e.handle_key(typed(c.text), c.modifiers), c.handled);
    EXPECT_EQ(texts(e), c.typed);
    EXPECT_EQ(e.active_styles().bold, c.bold);
  }
}

TEST(WysiwygEditing, KeysTheEditorDoesNotUseAreLeftToTheWindow) {
  auto e = editor_with("ab");
  // A key release is left to the window.
  const zelk_ui::KeyEvent released{zelk_ui::KeyState::Released, std::string("x")};
  EXPECT_FALSE(e.handle_key(released, {}));
  EXPECT_FALSE(e.handle_key(key(NamedKey::Tab), {}));
  EXPECT_FALSE(e.handle_key(key(NamedKey::Escape), {}));
  // Typed text containing a tab is refused whole, although pasting keeps tabs. DEL, NEL and empty
  // text are refused too.
  EXPECT_FALSE(e.handle_key(typed("a\tb"), {}));
  EXPECT_FALSE(e.handle_key(typed("\x7f"), {}));
  EXPECT_FALSE(e.handle_key(typed("\xc2\x85"), {}));  // NEL, a C1 control
  EXPECT_FALSE(e.handle_key(typed(""), {}));
  // An unfocused editor takes no keys at all.
  e.set_focused(false);
  EXPECT_FALSE(e.handle_key(typed("z"), {}));
  EXPECT_EQ(texts(e), "ab");
}

// A CR LF pair once made two breaks, leaving an empty line between every pasted line.
TEST(WysiwygEditing, PastedLineBreaksEachEndOneLine) {
  struct Case {
    const char* name;
    const char* pasted;
    const char* blocks;
  };
  // "\r\n", "\r" and "\n" each end one line. A blank CR LF line gives an empty block, and a
  // trailing CR LF leaves "b" alone on the next line. Tab is the only control kept.
  const Case cases[] = {
      {"CR LF", "one\r\ntwo", "aone|twob|cd"},
      {"CR", "one\rtwo", "aone|twob|cd"},
      {"LF", "one\ntwo", "aone|twob|cd"},
      {"blank line in CR LF", "one\r\n\r\ntwo", "aone||twob|cd"},
      {"trailing CR LF", "one\r\n", "aone|b|cd"},
      {"other controls dropped", "o\x01n\x7f\te", "aon\teb|cd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = editor_with("ab\ncd");
    // The caret sits after "a" in "ab", so each paste is followed by "b" after its last line, and
    // "cd" is untouched.
    e.set_cursor({0, 1});
    e.insert_text(c.pasted);
    EXPECT_EQ(texts(e), c.blocks);
  }
  auto list = editor_with("x");
  list.set_block_kind(BlockKind::bullet());
  list.select({0, 0}, {0, 1});
  // Pasting over the selected item splits it into two bullets.
  list.insert_text("a\r\nb");
  EXPECT_EQ(texts(list), "a|b");
  EXPECT_EQ(list.blocks()[1].kind, BlockKind::bullet());
}

// A caret stored by a draft or left over from an earlier document is clamped, never trusted.
TEST(WysiwygEditing, PositionsFromOutsideAreClampedToTheDocument) {
  auto e = editor_with("ab\ncd");
  // Block 7 clamps to the last block, 1, and offset 99 clamps to that block's length, 2.
  e.set_cursor({7, 99});
  EXPECT_EQ(e.cursor(), (TextPosition{1, 2}));
  e.set_cursor({0, 99});
  EXPECT_EQ(e.cursor(), (TextPosition{0, 2}));
  type(e, "!");
  EXPECT_EQ(texts(e), "ab!|cd");

  // The far anchor clamps to the document end, so Backspace removes everything.
  e.select({42, 42}, {0, 0});
  ASSERT_TRUE(e.selection_range());
  EXPECT_EQ(e.selection_range()->second, (TextPosition{1, 2}));
  e.handle_key(key(NamedKey::Backspace), {});
  EXPECT_EQ(texts(e), "");

  // A shorter document replaces a longer one while a selection is held.
  auto f = editor_with("one\ntwo\nthree");
  // Offset 4 of block 2 exists in "three" but not after set_plain_text("x"). The later calls act
  // within "x", and Delete at its end removes nothing.
  f.select({1, 1}, {2, 4});
  f.set_plain_text("x");
  f.toggle_style(TextStyle::Bold);
  f.set_block_kind(BlockKind::quote());
  f.handle_key(key(NamedKey::Delete), {});
  EXPECT_EQ(texts(f), "x");
  EXPECT_EQ(f.current_block_kind(), BlockKind::quote());
}

}  // namespace
