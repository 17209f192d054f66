/*
 * Table-driven tests of the form helpers. encode_component percent-escapes every byte outside the
 * unreserved set with uppercase hex, parse_form_query splits a query into decoded pairs in order,
 * and encode_form joins pairs with = and & in the order given.
 */
#include "net/form_encoding.hpp"

#include <gtest/gtest.h>

namespace {

TEST(EncodeComponent, KeepsOnlyUnreservedCharacters) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // Space becomes %20 rather than +, and a literal + is escaped so it cannot be read back as a
  // space; é is two UTF-8 bytes and so two escapes.
  const Case cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"http://127.0.0.1:1234/oauth", "http%3A%2F%2F127.0.0.1%3A1234%2Foauth"},
      {"a b+c", "a%20b%2Bc"},
      {"é", "%C3%A9"},
      {"", ""},
      {"\r\n\x7f", "%0D%0A%7F"},
  };
  for (const Case& c : cases) EXPECT_EQ(zelk_net::encode_component(c.input), c.expected) << c.input;
}

TEST(ParseFormQuery, DecodesPairsInOrder) {
  using Pairs = std::vector<zelk_net::FormPair>;
  struct Case {
    const char* name;
    const char* input;
    Pairs expected;
  };
  // Unlike encoding, parsing reads + as a space; malformed escapes are kept as written instead of
  // failing, and a key without = gets an empty value.
  const Case cases[] = {
      {"plain pairs", "code=abc&state=xyz", {{"code", "abc"}, {"state", "xyz"}}},
      {"plus and escapes", "error=access+denied%21", {{"error", "access denied!"}}},
      {"key without value", "flag&x=", {{"flag", ""}, {"x", ""}}},
      {"empty pieces skipped", "&&a=1&&", {{"a", "1"}}},
      {"bad escapes stay as written", "a=%zz%4&b=%", {{"a", "%zz%4"}, {"b", "%"}}},
      {"only the first = splits", "a=b=c", {{"a", "b=c"}}},
      {"repeated keys kept", "a=1&a=2", {{"a", "1"}, {"a", "2"}}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(zelk_net::parse_form_query(c.input), c.expected) << c.name;
}

TEST(EncodeForm, JoinsPairsInTheOrderGiven) {
  const zelk_net::FormPair pairs[] = {{"z", "1"}, {"a", "x y"}};
  EXPECT_EQ(zelk_net::encode_form(pairs), "z=1&a=x%20y");
}

}  // namespace
