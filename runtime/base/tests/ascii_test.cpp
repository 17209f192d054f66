/*
 * Checks that base::ascii classifies and case-maps only ASCII characters. A table of bytes on both
 * sides of each class edge goes through every predicate and hex_value, including several bytes
 * above 0x7F that must match no class. Case conversion, case-insensitive comparison and trimming
 * are then checked on strings that mix ASCII with UTF-8 sequences, which must come out byte for
 * byte unchanged.
 */
#include "base/ascii.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace ascii = base::ascii;

// The bytes next to each class's edges, and bytes of UTF-8 that a locale-aware or signed-char
// reading would take for letters or spaces.
TEST(Ascii, ClassesStopAtTheirEdgesAndNeverTakeBytesAbove0x7F) {
  struct Case {
    char c;
    bool alpha, digit, space;
    // -1 when the byte is no hex digit, otherwise its value; 'F' and 'f' give 15.
    int hex;
  };
  // '@' and '[' bracket 'A'..'Z', '`' and '{' bracket the lowercase run, '/' and ':' bracket the
  // digits, and 'G' lies just past hex 'F'. '\x08' and '\x0e' bracket the tab-to-carriage-return
  // run, and '\x1c' lies below the space.
  const Case cases[] = {
      {'@', false, false, false, -1},    {'A', true, false, false, 10},
      {'F', true, false, false, 15},     {'G', true, false, false, -1},
      {'Z', true, false, false, -1},     {'[', false, false, false, -1},
      {'`', false, false, false, -1},    {'a', true, false, false, 10},
      {'f', true, false, false, 15},     {'z', true, false, false, -1},
      {'{', false, false, false, -1},    {'/', false, false, false, -1},
      {'0', false, true, false, 0},      {'9', false, true, false, 9},
      {':', false, false, false, -1},    {'\t', false, false, true, -1},
      {'\r', false, false, true, -1},    {'\x08', false, false, false, -1},
      {'\x0e', false, false, false, -1}, {'\x1c', false, false, false, -1},
      {' ', false, false, true, -1},     {'\x85', false, false, false, -1},
      {'\xa0', false, false, false, -1}, {'\xc3', false, false, false, -1},
      {'\xff', false, false, false, -1},
  };
  for (const Case& c : cases) {
    // Printed as unsigned, so a failure names the byte as 0–255 rather than a negative char.
    const int byte = static_cast<unsigned char>(c.c);
    EXPECT_EQ(ascii::is_alpha(c.c), c.alpha) << byte;
    EXPECT_EQ(ascii::is_digit(c.c), c.digit) << byte;
    EXPECT_EQ(ascii::is_alnum(c.c), c.alpha || c.digit) << byte;
    EXPECT_EQ(ascii::is_space(c.c), c.space) << byte;
    EXPECT_EQ(ascii::hex_value(c.c), c.hex) << byte;
  }
}

TEST(Ascii, CaseChangesOnlyAsciiLettersAndLeavesUtf8Intact) {
  EXPECT_EQ(ascii::to_lower("IMAP.Example.ORG @[]`{}"), "imap.example.org @[]`{}");
  EXPECT_EQ(ascii::to_upper("starttls-Ssl_1 @[]`{}"), "STARTTLS-SSL_1 @[]`{}");
  // Only the ASCII letters change; the two-byte UTF-8 sequences pass through as they were.
  EXPECT_EQ(ascii::to_lower("\xC3\x84RGER \xC3\xA4"), "\xC3\x84rger \xC3\xA4");
  EXPECT_EQ(ascii::to_upper("\xC3\xA4rger"), "\xC3\xA4RGER");
  EXPECT_TRUE(ascii::equal_ignoring_case("Content-Type", "content-TYPE"));
  EXPECT_FALSE(ascii::equal_ignoring_case("Content-Type", "Content-Typ"));
  EXPECT_FALSE(ascii::equal_ignoring_case("\xC3\x84", "\xC3\xA4"));
  // '@' and '`' differ by 0x20, just as 'A' and 'a' do, so folding that bit for any byte would
  // wrongly make them equal.
  EXPECT_FALSE(ascii::equal_ignoring_case("@", "`"));
  EXPECT_EQ(ascii::trim(" \t\r\n x y \v\f"), "x y");
  // A two-byte UTF-8 sequence is not ASCII whitespace, so trim keeps it at both ends.
  EXPECT_EQ(ascii::trim("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");
  EXPECT_EQ(ascii::trim(" \t "), "");
}

}  // namespace
