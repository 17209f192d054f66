/*
 * Checks how WysiwygEditor turns its blocks into HTML and plain text and reads them back. A
 * document with every block kind and style is compared with golden files and imported again. Table
 * cases pin down list grouping, numbering, style nesting and escaping, and plain-text import is
 * checked line by line. set_html is also fed markup the editor does not write; it must refuse that
 * markup and keep the document as it was. The editor's own HTML comes back unchanged, while plain
 * text keeps only quotes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "support/temp_dir.hpp"
#include "wysiwyg_fixture.hpp"

namespace {

using mail::wysiwyg::BlockKind;
using mail::wysiwyg::StyledRun;
using mail::wysiwyg::TextStyle;
using mail::wysiwyg::WysiwygEditor;
using namespace wysiwyg_test;

// Compares with the checked-in file under apps/mail/tests/golden/wysiwyg. With MAIL_UPDATE_GOLDEN
// set to exactly "1", it writes the actual text there instead and returns without comparing, so
// such a run cannot fail here.
void expect_golden(const std::string& name, const std::string& actual) {
  const std::string relative = "apps/mail/tests/golden/wysiwyg/" + name;
  if (const char* update = std::getenv("MAIL_UPDATE_GOLDEN");
      update && std::string(update) == "1") {
    std::ofstream(test_support::source_dir() / relative, std::ios::binary) << actual;
    return;
  }
  EXPECT_EQ(actual, test_support::read_source_file(relative)) << "golden file " << relative;
}

// Every block kind, bold, italic, underline and two links.
WysiwygEditor every_kind() {
  // Runs are {text, bold, italic, underline}, so {"calmly", false, true} is italic only.
  WysiwygEditor e;
  e.append_styled_block(BlockKind::heading(1), {{"Launch plan"}});
  e.append_styled_block(BlockKind::heading(2), {{"Week one"}});
  e.append_styled_block(BlockKind::heading(3), {{"Details & <notes>"}});
  e.append_styled_block(BlockKind::paragraph(), {{"We ship "},
                                                 {"on time", true},
                                                 {", "},
                                                 {"calmly", false, true},
                                                 {" and "},
                                                 {"together", true, true, true},
                                                 {"."}});
  e.append_styled_block(BlockKind::bullet(), {{"Docs at the wiki"}});
  e.append_styled_block(BlockKind::bullet(), {{"Build status"}});
  e.append_styled_block(BlockKind::numbered(), {{"Freeze"}});
  e.append_styled_block(BlockKind::numbered(), {{"Tag"}});
  e.append_styled_block(BlockKind::quote(), {{"Ship it when it is ready."}});
  e.append_styled_block(BlockKind::paragraph(), {{"Thanks"}});
  // Positions are {block, offset}. Block 4 is "Docs at the wiki", and offsets 8 to 16 cover "the
  // wiki"; offsets 0 to 5 of block 5 cover "Build". The first URL holds & and quotes to test
  // attribute escaping.
  e.select({4, 8}, {4, 16});
  e.insert_link("https://wiki.example/launch?a=1&b=\"2\"");
  e.select({5, 0}, {5, 5});
  e.insert_link("https://ci.example/");
  return e;
}

TEST(WysiwygConversion, RoundTripOfEveryKindMatchesTheGoldenFiles) {
  const WysiwygEditor e = every_kind();
  const std::string html = e.to_html();
  const std::string plain = e.to_plain_text();
  // The golden files end in a line feed that the exports do not include.
  expect_golden("every_kind.html", html + "\n");
  expect_golden("every_kind.txt", plain + "\n");

  WysiwygEditor back;
  // Plain text survives export, import and export again unchanged, even though the import drops
  // headings, lists and styles.
  back.set_plain_text(plain);
  EXPECT_EQ(back.to_plain_text(), plain);

  WysiwygEditor rich;
  // The editor's own HTML restores identical blocks, styles and link targets included.
  ASSERT_TRUE(rich.set_html(html));
  EXPECT_EQ(rich.blocks(), e.blocks());
}

TEST(WysiwygConversion, HtmlOfBlocksAndRuns) {
  struct Case {
    const char* name;
    std::function<void(WysiwygEditor&)> build;
    const char* html;
    const char* plain;
  };
  // A new editor holds one empty paragraph, which exports as an empty p. Adjacent items of one
  // kind share a list element, and a change of kind closes it, so the last bullet opens a new ul.
  // Numbering restarts after any other block. u is outermost, then i, then b, and a link goes
  // outside all three; insert_link adds the underline. In text, < and & are escaped but quotes are
  // not. Inside href the quote, < and > are escaped too, so "\"><script>" becomes
  // "&quot;&gt;&lt;script&gt;".
  const Case cases[] = {
      {"empty editor", [](WysiwygEditor&) {}, "<p></p>", ""},
      {"lists of different kinds side by side",
       [](WysiwygEditor& e) {
         e.append_styled_block(BlockKind::bullet(), {{"a"}});
         e.append_styled_block(BlockKind::bullet(), {{"b"}});
         e.append_styled_block(BlockKind::numbered(), {{"c"}});
         e.append_styled_block(BlockKind::bullet(), {{"d"}});
       },
       "<ul><li>a</li><li>b</li></ul><ol><li>c</li></ol><ul><li>d</li></ul>",
       "• a\n• b\n1. c\n• d"},
      {"numbering restarts after another block",
       [](WysiwygEditor& e) {
         e.append_styled_block(BlockKind::numbered(), {{"a"}});
         e.append_styled_block(BlockKind::paragraph(), {{"b"}});
         e.append_styled_block(BlockKind::numbered(), {{"c"}});
       },
       "<ol><li>a</li></ol><p>b</p><ol><li>c</li></ol>", "1. a\nb\n1. c"},
      {"styles nest u, i, b from the outside",
       [](WysiwygEditor& e) {
         e.append_styled_block(BlockKind::paragraph(), {{"x", true, true, true}});
       },
       "<p><u><i><b>x</b></i></u></p>", "x"},
      {"a link wraps the styles",
       [](WysiwygEditor& e) {
         e.append_styled_block(BlockKind::paragraph(), {{"x", true, true, false}});
         e.select({0, 0}, {0, 1});
         e.insert_link("https://l.example/");
       },
       "<p><a href=\"https://l.example/\"><u><i><b>x</b></i></u></a></p>", "x"},
      {"text and URLs are escaped",
       [](WysiwygEditor& e) {
         e.append_styled_block(BlockKind::paragraph(), {{"a<b & \"c\""}});
         e.select({0, 0}, {0, 1});
         e.insert_link("https://x.example/?q=\"><script>");
       },
       "<p><a href=\"https://x.example/?q=&quot;&gt;&lt;script&gt;\"><u>a</u></a>&lt;b &amp; "
       "\"c\"</p>",
       "a<b & \"c\""},
      {"heading of level three",
       [](WysiwygEditor& e) { e.append_styled_block(BlockKind::heading(3), {{"t"}}); },
       "<h3>t</h3>", "t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WysiwygEditor e;
    c.build(e);
    EXPECT_EQ(e.to_html(), c.html);
    EXPECT_EQ(e.to_plain_text(), c.plain);
  }
}

TEST(WysiwygConversion, PlainTextImportMakesOneBlockPerLine) {
  struct Case {
    const char* name;
    std::string text;
    const char* blocks;
    std::size_t quotes;
  };
  // texts() joins blocks with "|". A line starting "> " becomes a quote without its marker, while
  // ">c" stays text. "\r\n" is one break and so is a lone "\r", but "\n\r" is two. The length 6
  // keeps the literal's terminating NUL, which is dropped along with \x01, \x7f and the C1 control
  // \xc2\x85, while the tab stays. Invalid bytes become U+FFFD.
  const Case cases[] = {
      {"quote marker needs its space", "a\n> b\n>c", "a|b|>c", 1},
      {"empty text", "", "", 0},
      {"trailing line feed", "a\n", "a|", 0},
      {"CR LF is one break", "a\r\nb\r\n\r\nc", "a|b||c", 0},
      {"lone CR is one break", "a\rb", "a|b", 0},
      {"LF CR is two breaks", "a\n\rb", "a||b", 0},
      {"controls other than tab are dropped", std::string("a\tb\x01\x7f", 6) + "c\xc2\x85", "a\tbc",
       0},
      {"invalid UTF-8 is repaired", "a\xff", "a\xef\xbf\xbd", 0},
      {"list markers stay text", "• a\n1. b", "• a|1. b", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = editor_with(c.text);
    EXPECT_EQ(texts(e), c.blocks);
    std::size_t quotes = 0;
    for (const auto& b : e.blocks()) quotes += b.kind == BlockKind::quote();
    EXPECT_EQ(quotes, c.quotes);
    // After import the caret sits at the end, with no selection anchor.
    EXPECT_EQ(e.cursor(), e.end_position());
    EXPECT_FALSE(e.anchor());
  }
}

TEST(WysiwygConversion, RichToPlainToRichKeepsQuotesOnly) {
  WysiwygEditor e = every_kind();
  WysiwygEditor back;
  back.set_plain_text(e.to_plain_text());
  for (const auto& b : back.blocks()) {
    EXPECT_TRUE(b.kind == BlockKind::paragraph() || b.kind == BlockKind::quote());
    for (const auto& c : b.chars) EXPECT_FALSE(c.bold || c.link);
  }
  // Import makes one block per line, so the quote stays at index 8, after three headings, a
  // paragraph, two bullets and two numbered items. Every other kind comes back as a paragraph.
  EXPECT_EQ(back.blocks()[8].kind, BlockKind::quote());
}

TEST(WysiwygConversion, AppendStyledBlockReplacesTheLoneEmptyBlock) {
  WysiwygEditor e;
  // The first append takes the place of the initial empty paragraph instead of following it, so
  // the text is "ab" and not "|ab". Later appends add blocks.
  e.append_styled_block(BlockKind::paragraph(), {{"a", true}, {"b"}});
  EXPECT_EQ(texts(e), "ab");
  EXPECT_TRUE(e.blocks()[0].chars[0].bold);
  e.append_styled_block(BlockKind::quote(), {{"c"}});
  EXPECT_EQ(texts(e), "ab|c");
  EXPECT_EQ(e.cursor(), e.end_position());
}

// Only what the editor itself exported comes back as rich text; the caller falls back to the
// plain body for anything else, so a stored draft can never inject markup.
TEST(WysiwygConversion, HtmlImportRefusesMarkupTheEditorNeverWrites) {
  // Besides script, event attributes, broken tags and nested links, the list holds forms the
  // exporter does not produce. These are b outside i, which reverses its u, i, b nesting; two
  // adjacent ul elements, which would have been one list; an empty list; h4; an &nbsp; entity; and
  // text with a control byte or invalid UTF-8.
  const char* refused[] = {
      "",
      "plain text",
      "<p>a</p><script>x</script>",
      "<p onclick=\"x\">a</p>",
      "<p><b><i>a</i></b></p>",
      "<p><b>a</b><b>b</b></p>",
      "<ul></ul>",
      "<ul><li>a</li></ul><ul><li>b</li></ul>",
      "<p>a &nbsp; b</p>",
      "<p>a > b</p>",
      "<p>a",
      "<p><a href=\"x>y</a></p>",
      "<p><a href=\"x\"><a href=\"y\">z</a></a></p>",
      "<h4>a</h4>",
      "<p>\x01</p>",
      "<p>\xff</p>",
  };
  for (const char* html : refused) {
    SCOPED_TRACE(html);
    auto e = editor_with("kept");
    EXPECT_FALSE(e.set_html(html));
    // A refusal keeps the document as it was, so the caller still holds the text it falls back on.
    EXPECT_EQ(texts(e), "kept");
  }
  auto e = editor_with("");
  // Accepted input may end in an empty paragraph. The entity is decoded, and the caret goes to the
  // end.
  ASSERT_TRUE(e.set_html("<blockquote>a &amp; b</blockquote><p></p>"));
  EXPECT_EQ(texts(e), "a & b|");
  EXPECT_EQ(e.cursor(), e.end_position());
}

}  // namespace
