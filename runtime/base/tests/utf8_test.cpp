/*
 * Tests the text helpers and small utilities of base: UTF-8 repair, counting and cutting, Unicode
 * trimming and lower-casing, the white-space check against ICU's character database, Uuid parsing
 * and printing, and FNV-1a hashing against fixed values. Each table-driven test streams its case
 * name, so a failure names its input.
 */
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstdint>

#include "base/fnv.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"

namespace {

TEST(Utf8, RepairReplacesEachInvalidSequenceOnce) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"valid text unchanged", "h\xC3\xA9llo \xE2\x80\x94", "h\xC3\xA9llo \xE2\x80\x94"},
      {"lone continuation",
       "a\x80"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"truncated sequence at end", "a\xE2\x80", "a\xEF\xBF\xBD"},
      {"overlong encoding", "\xC0\xAF", "\xEF\xBF\xBD"},
      {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::utf8::repair(c.input), c.expected) << c.name;
    // Repair must always yield text that is_valid accepts, not only the exact expected bytes.
    EXPECT_TRUE(base::utf8::is_valid(base::utf8::repair(c.input))) << c.name;
  }
}

TEST(Utf8, CountsAndCutsByScalarValues) {
  const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80z";  // a é 😀 z
  EXPECT_EQ(base::utf8::count(text), 4u);
  // The text is 1 + 2 + 4 + 1 bytes, so two scalar values end at byte 3 and three end at byte 7.
  // Asking for 99 returns the whole text.
  EXPECT_EQ(base::utf8::take(text, 2), "a\xC3\xA9");
  EXPECT_EQ(base::utf8::take(text, 3), "a\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(base::utf8::take(text, 99), text);
  EXPECT_EQ(base::utf8::encode(base::utf8::decode(text)), text);
}

TEST(Unicode, TrimsWhiteSpaceAndLowercasesFully) {
  EXPECT_EQ(base::unicode::trim("\xE2\x80\x83 hi\t\n\xC2\xA0"), "hi");
  EXPECT_EQ(base::unicode::trim("   "), "");
  EXPECT_EQ(base::unicode::to_lower("\xC3\x89T\xC3\x89 ABC"), "\xC3\xA9t\xC3\xA9 abc");
  // Invalid input is never read past its end.
  EXPECT_EQ(base::unicode::trim(" a\xF0\x9F"), "a\xF0\x9F");
  EXPECT_EQ(base::unicode::trim("\x80 "), "\x80");
  // An over-long encoding of a space is no white space.
  EXPECT_EQ(base::unicode::trim_start("\xC2\xA0\xC0\xA0x"), "\xC0\xA0x");
  // Full lower-casing: capital I with dot above becomes i + combining dot.
  EXPECT_EQ(base::unicode::to_lower("\xC4\xB0"), "i\xCC\x87");
}

// The ASCII answers are written out, away from the property table: they must agree with it.
TEST(Unicode, WhiteSpaceAgreesWithTheCharacterDatabase) {
  // Every value below 0x100 is compared, which covers both the ASCII shortcut and the table lookup
  // for 0x80 to 0xFF.
  for (char32_t c = 0; c < 0x100; ++c) {
    EXPECT_EQ(base::unicode::is_white_space(c),
              u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0)
        << static_cast<std::uint32_t>(c);
  }
}

TEST(Uuid, RoundTripsAndRefusesMalformedText) {
  const base::Uuid id = base::Uuid::new_v4();
  // A version-4 id carries 4 in the high nibble of byte 6.
  EXPECT_EQ(id.bytes[6] >> 4, 4);
  EXPECT_EQ(base::Uuid::parse(id.to_string()), id);
  EXPECT_EQ(base::Uuid::parse("E71FA219-0541-574B-849D-E539A904EFF8")->to_string(),
            "e71fa219-0541-574b-849d-e539a904eff8");
  // Rejected inputs: empty text, 35 characters, a non-hyphen where a hyphen belongs, and a non-hex
  // digit.
  for (const char* bad :
       {"", "e71fa219-0541-574b-849d-e539a904eff", "e71fa219x0541-574b-849d-e539a904eff8",
        "g71fa219-0541-574b-849d-e539a904eff8"}) {
    EXPECT_FALSE(base::Uuid::parse(bad)) << bad;
  }
}

TEST(Fnv, MatchesPublishedVectors) {
  EXPECT_EQ(base::fnv1a_64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(base::fnv1a_64("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(base::fnv1a_64("foobar"), 0x85944171f73967e8ULL);
}

}  // namespace
