/*
 * Checks base::trim under both invalid-byte policies against one table of inputs, and checks that
 * the kept policy returns a view into the caller's own text rather than a copy. Each case states
 * both the kept and the repaired result, so any input with invalid bytes shows where the two
 * policies part.
 */
#include "base/trim.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using base::InvalidBytes;
using base::TrimEnds;

TEST(Trim, EachPolicyOnValidAndInvalidText) {
  struct Case {
    const char* name;
    std::string text;
    TrimEnds ends;
    std::string kept;
    std::string repaired;
  };
  // Where the input is valid UTF-8 the kept and repaired results are equal. They differ only in
  // the cases with invalid bytes, where repaired shows one U+FFFD per invalid sequence.
  const Case cases[] = {
      {"ASCII white space", " \t\r\nhi there\v\f ", TrimEnds::both, "hi there", "hi there"},
      {"Unicode white space mixed with ASCII", "\xE2\x80\x83 \xC2\xA0hi\xE3\x80\x80\t\xC2\x85",
       TrimEnds::both, "hi", "hi"},
      {"only white space", " \xC2\xA0\t", TrimEnds::both, "", ""},
      {"empty", "", TrimEnds::both, "", ""},
      {"start only", " \xC2\xA0x ", TrimEnds::start, "x ", "x "},
      {"end only", " x\xC2\xA0 ", TrimEnds::end, " x", " x"},
      // Not white space: U+001C..U+001F and U+200B.
      {"separators that are not white space", "\x1fx\xE2\x80\x8B", TrimEnds::both,
       "\x1fx\xE2\x80\x8B", "\x1fx\xE2\x80\x8B"},
      {"invalid byte stops trimming at either end", "\xC2\xA0\xFF x \x80\xC2\xA0", TrimEnds::both,
       "\xFF x \x80", "\xEF\xBF\xBD x \xEF\xBF\xBD"},
      {"truncated sequence at the end", " a\xF0\x9F ", TrimEnds::both, "a\xF0\x9F",
       "a\xEF\xBF\xBD"},
      {"overlong encoding of a space is no space", "\xC0\xA0x", TrimEnds::both, "\xC0\xA0x",
       "\xEF\xBF\xBDx"},
      {"invalid text inside, white space outside",
       "\xC2\xA0 a\xFF"
       "b \xE3\x80\x80",
       TrimEnds::both,
       "a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::trim<InvalidBytes::kept>(c.text, c.ends), c.kept) << c.name;
    EXPECT_EQ(base::trim<InvalidBytes::repaired>(c.text, c.ends), c.repaired) << c.name;
  }
}

// Two leading spaces are cut, so the view starts 2 bytes into the string. The 7 bytes of "subject"
// remain once the two trailing spaces go.
TEST(Trim, KeptIsAViewOfTheGivenText) {
  const std::string text = "  subject  ";
  const std::string_view trimmed = base::trim<InvalidBytes::kept>(text);
  EXPECT_EQ(trimmed.data(), text.data() + 2);
  EXPECT_EQ(trimmed.size(), 7u);
}

}  // namespace
