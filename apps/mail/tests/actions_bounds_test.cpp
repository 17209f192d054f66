/*
 * Tests the two bounding helpers directly. bounded_ids trims each id and drops blank, duplicate,
 * over-long or invalid UTF-8 ids while keeping the input order, and it caps the result at 256
 * slices that point into the caller's strings. sanitize_text trims, removes control characters
 * according to single- or multi-line mode, repairs invalid UTF-8, and limits the kept text by
 * characters.
 */
#include <gtest/gtest.h>

#include "mail_actions/bounds.hpp"

namespace {

using mail::actions::bounded_ids;
using mail::actions::sanitize_text;
using mail::actions::TextLines;

std::vector<std::string> numbered(std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back("id-" + std::to_string(i));
  return out;
}

TEST(BoundedIds, TrimsDropsAndCaps) {
  std::string e128;
  // 128 copies of the two-byte "é" make 256 bytes but 128 characters, so this id is kept because
  // the limit counts characters.
  for (int i = 0; i < 128; ++i) e128 += "é";
  struct Case {
    const char* name;
    std::vector<std::string> input;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"padded duplicate and empty", {"  a  ", "a", "", "\u3000\t"}, {"a"}},
      {"order is kept", {"b", "a", "b", "c"}, {"b", "a", "c"}},
      {"129 characters dropped, 128 multibyte kept",
       {std::string(129, 'x'), e128, std::string(128, 'y')},
       {e128, std::string(128, 'y')}},
      {"invalid UTF-8 skipped", {"\xff\xfe", "ok"}, {"ok"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = bounded_ids(c.input);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), c.expected);
  }
  // 300 ids are cut to the first 256 in input order. The data pointer check proves the results
  // share storage with the input, so the input must outlive them.
  const auto many = numbered(300);
  const auto got = bounded_ids(many);
  ASSERT_EQ(got.size(), 256u);
  EXPECT_EQ(got.front(), "id-0");
  EXPECT_EQ(got.back(), "id-255");
  // Slices of the input, not copies.
  EXPECT_EQ(got.front().data(), many.front().data());
}

// The limit applies after removal: "\x01\x02abcdef" with limit 3 drops both controls first and
// keeps "abc". "ééé" with limit 2 keeps two characters, which is four bytes.
TEST(SanitizeText, ControlCharactersLimitsAndLines) {
  struct Case {
    const char* name;
    std::string input;
    std::size_t limit;
    TextLines lines;
    std::string expected;
  };
  const Case cases[] = {
      {"controls at the ends survive trimming, then go", "\x07 ok \x01", 128, TextLines::Single,
       " ok "},
      {"two addresses on two lines stay apart", "a@x.com\nb@y.com", 8192, TextLines::Single,
       "a@x.com b@y.com"},
      {"CR and TAB become spaces on one line", "a\r\tb", 100, TextLines::Single, "a  b"},
      {"multi-line keeps TAB LF CR, drops VT and NEL", "a\tb\nc\rd\ve\u0085f\u007f", 100,
       TextLines::Multi, "a\tb\nc\rdef"},
      {"limit counts what is kept",
       "\x01\x02"
       "abcdef",
       3, TextLines::Single, "abc"},
      {"limit in characters, not bytes", "ééé", 2, TextLines::Single, "éé"},
      {"limit zero", "abc", 0, TextLines::Single, ""},
      {"only white space", " \t\n ", 10, TextLines::Multi, ""},
      {"invalid UTF-8 repaired", "a\xff", 10, TextLines::Single, "a\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sanitize_text(c.input, c.limit, c.lines), c.expected);
  }
}

}  // namespace
