// A long block is shaped in pieces of whole lines: with the real text renderer, the pieces must
// place, hit, select and wrap exactly as the block shaped whole, and a keystroke must reshape
// only the pieces around it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/pango_text.hpp"
#include "ui/rich_text.hpp"
#include "wysiwyg/block_layout_cache.hpp"

namespace {

using mail::wysiwyg::BlockLayout;
using mail::wysiwyg::BlockLayoutCache;
using zelk_ui::TextSpan;

std::string prose(std::size_t bytes, std::string_view words_joined) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < words_joined.size()) {
    const std::size_t space = std::min(words_joined.find(' ', at), words_joined.size());
    words.emplace_back(words_joined.substr(at, space - at));
    at = space + 1;
  }
  std::string out;
  for (std::size_t i = 0; out.size() < bytes; ++i) {
    if (!out.empty()) out += ' ';
    out += words[(i * 7 + i / 3) % words.size()];
  }
  return out;
}

// The spans of `text` with every `every`th run of `run` bytes bold (cut on character starts).
std::vector<TextSpan> styled(const std::string& text, std::size_t every, std::size_t run) {
  std::vector<TextSpan> spans;
  std::size_t at = 0;
  bool bold = false;
  while (at < text.size()) {
    std::size_t end = std::min(text.size(), at + (bold ? run : every));
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    TextSpan s = TextSpan::plain(text.substr(at, end - at));
    s.bold = bold;
    s.underline = bold && every % 2 == 0;
    spans.push_back(std::move(s));
    bold = !bold && every > 0;
    at = end;
  }
  return spans;
}

struct Case {
  const char* name;
  std::vector<TextSpan> spans;
  double width;
};

std::vector<Case> cases() {
  const std::string plain = prose(9000, "the launch plan moves one step further with a budget");
  const std::string mixed = prose(7000, "façade naïve 東京の計画 ünïcödé 🚀 rocket émigré déjà vu");
  const std::string unbroken = std::string(3000, 'x') + " " + std::string(3000, 'w');
  // Left to right from its first word on, though every later piece starts on a right-to-left one.
  const std::string bidi = "plan " + prose(7000, "שלום עולם תוכנית השקה צעד אחד קדימה");
  return {
      {"plain prose", {TextSpan::plain(plain)}, 517.5},
      {"plain prose, narrow", {TextSpan::plain(plain)}, 173},
      {"bold and underlined runs", styled(plain, 40, 13), 400},
      {"accents, ideographs and emoji", styled(mixed, 300, 50), 350},
      {"words longer than a line", {TextSpan::plain(unbroken)}, 300},
      {"right-to-left words in a left-to-right paragraph", {TextSpan::plain(bidi)}, 400},
  };
}

TEST(WysiwygPieces, ALongBlockInPiecesLaysOutAsTheWholeBlock) {
  zelk_ui::PangoTextRenderer text;
  zelk_ui::TextStyle style;
  style.size = 14;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    BlockLayoutCache cache;
    const BlockLayout pieces = cache.shape(text, c.spans, style, c.width);
    cache.finish_pass();
    const auto whole = zelk_ui::RichTextLayout::shape_styled(text, c.spans, style, c.width);
    ASSERT_GT(pieces.pieces().size(), 2u);
    ASSERT_EQ(pieces.text(), whole.text());
    EXPECT_EQ(pieces.height(), whole.height());

    std::vector<std::size_t> starts;
    for (const auto& p : pieces.pieces())
      for (std::size_t s : p.layout.line_starts()) starts.push_back(p.byte + s);
    const std::vector<std::size_t> whole_starts = whole.line_starts();
    ASSERT_EQ(starts, whole_starts);

    const std::string& t = whole.text();
    const auto char_start = [&](std::size_t b) {
      while (b < t.size() && (static_cast<unsigned char>(t[b]) & 0xC0) == 0x80) ++b;
      return b;
    };
    std::vector<std::size_t> offsets;
    for (std::size_t b = 0; b < t.size(); b += 37) offsets.push_back(char_start(b));
    for (std::size_t s : whole_starts) {
      offsets.push_back(s);
      if (s > 0) offsets.push_back(char_start(s - 1) == s ? s : s - 1);
      offsets.push_back(char_start(s + 1));
    }
    offsets.push_back(t.size());
    for (std::size_t b : offsets) {
      if (b > t.size() || char_start(b) != b) continue;
      ASSERT_EQ(pieces.caret(b), whole.caret(b)) << "caret at byte " << b;
    }

    // A point on every line: its start, its middle, past its end, and between two lines.
    for (std::size_t line = 0; line < whole_starts.size(); ++line) {
      const auto caret = whole.caret(whole_starts[line]);
      for (double x : {0.0, c.width / 2, c.width + 40}) {
        for (double y : {caret.y + 1, caret.y + caret.height / 2, caret.y}) {
          ASSERT_EQ(pieces.hit(x, y), whole.hit(x, y)) << "line " << line << " x " << x;
        }
      }
    }
    EXPECT_EQ(pieces.hit(10, -5), whole.hit(10, -5));
    EXPECT_EQ(pieces.hit(10, whole.height() + 5), whole.hit(10, whole.height() + 5));

    // Selections inside one piece, across pieces, from and to line starts, and of everything.
    const std::size_t n = whole_starts.size();
    const std::pair<std::size_t, std::size_t> ranges[] = {
        {char_start(5), char_start(40)},
        {char_start(t.size() / 3), char_start(2 * t.size() / 3)},
        {whole_starts[n / 3], whole_starts[2 * n / 3]},
        {char_start(whole_starts[n / 2] + 3), t.size()},
        {0, t.size()},
    };
    for (const auto& [from, to] : ranges) {
      // The shaper marks the right margin of the lines above a selection too; the editor shows
      // only the rows from the selection's first line on.
      std::vector<zelk_ui::Rect> expected = whole.selection_rects(from, to);
      const auto first = whole.caret(from);
      std::erase_if(expected,
                    [&](const zelk_ui::Rect& r) { return r.y1 <= first.y + first.height / 2; });
      ASSERT_EQ(pieces.selection_rects(from, to), expected) << "from " << from << " to " << to;
    }
  }
}

// Selecting from the third line of a wrapped paragraph on marks nothing on the two lines above.
TEST(WysiwygPieces, ASelectionMarksNoRowAboveItsFirstLine) {
  zelk_ui::PangoTextRenderer text;
  zelk_ui::TextStyle style;
  style.size = 14;
  const std::string body = prose(600, "the launch plan moves one step further with a budget");
  BlockLayoutCache cache;
  const BlockLayout layout = cache.shape(text, {TextSpan::plain(body)}, style, 300);
  const auto starts = layout.pieces().front().layout.line_starts();
  ASSERT_GT(starts.size(), 4u);
  const double third_line = layout.caret(starts[2]).y;
  for (std::size_t from : {starts[2], starts[2] + 4}) {
    const auto rects = layout.selection_rects(from, starts[4] + 2);
    ASSERT_FALSE(rects.empty());
    for (const auto& r : rects) EXPECT_GE(r.y0, third_line) << "from " << from;
  }
}

TEST(WysiwygPieces, AKeystrokeInALongBlockReshapesOnlyThePiecesAroundIt) {
  zelk_ui::PangoTextRenderer text;
  zelk_ui::TextStyle style;
  style.size = 14;
  std::string body = prose(50'000, "the launch plan moves one step further with a budget");
  BlockLayoutCache cache;
  const auto pieces = cache.shape(text, {TextSpan::plain(body)}, style, 517.5).pieces().size();
  cache.finish_pass();
  ASSERT_GT(pieces, 10u);
  for (std::size_t at : {body.size() / 2, std::size_t{3}, body.size() - 2}) {
    body.insert(at, "x");
    const std::size_t before = cache.shaped();
    const auto layout = cache.shape(text, {TextSpan::plain(body)}, style, 517.5);
    cache.finish_pass();
    EXPECT_EQ(layout.text(), body);
    EXPECT_LE(cache.shaped() - before, 6u) << "typing at " << at;
  }
}

}  // namespace
