/*
 * Checks next_grapheme_boundary and previous_grapheme_boundary by walking each string forward and
 * backward and comparing both boundary lists with the expected one. The cases cover combining
 * marks, skin-tone modifiers, ZWJ sequences, regional-indicator pairs and CR LF. All offsets are
 * byte offsets into UTF-8, and offsets past the end must clamp.
 */
#include "base/graphemes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using base::unicode::next_grapheme_boundary;
using base::unicode::previous_grapheme_boundary;

// Every boundary walking forward from the start, and backward from the end.
std::vector<std::size_t> forward(std::string_view text) {
  std::vector<std::size_t> out;
  // Each result becomes the next start, so the last entry is text.size().
  for (std::size_t at = 0; at < text.size();) out.push_back(at = next_grapheme_boundary(text, at));
  return out;
}
std::vector<std::size_t> backward(std::string_view text) {
  std::vector<std::size_t> out;
  // Prepending keeps the list ascending.
  for (std::size_t at = text.size(); at > 0;)
    out.insert(out.begin(), at = previous_grapheme_boundary(text, at));
  // Drops the leading 0 and appends the end, so the list has the forward form; for "ab", {0,1}
  // becomes {1,2}.
  out.erase(out.begin());
  out.push_back(text.size());
  return out;
}

TEST(Graphemes, StepOverWholeClustersBothWays) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::size_t> boundaries;  // after the start
  };
  const Case cases[] = {
      {"ASCII", "ab", {1, 2}},
      {"a letter and its combining mark", "e\u0301x", {3, 4}},
      {"an emoji and its skin tone", "\U0001F44D\U0001F3FDx", {8, 9}},
      {"a family joined by ZWJ", "\U0001F468\u200D\U0001F469\u200D\U0001F467!", {18, 19}},
      {"a flag of two regional indicators", "\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", {8, 16}},
      {"CR LF", "a\r\nb", {1, 3, 4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(forward(c.text), c.boundaries) << c.name;
    EXPECT_EQ(backward(c.text), c.boundaries) << c.name;
  }
}

TEST(Graphemes, TheEndsHoldAndOffsetsPastTheEndAreClamped) {
  const std::string text = "e\u0301";
  EXPECT_EQ(next_grapheme_boundary(text, text.size()), text.size());
  EXPECT_EQ(next_grapheme_boundary(text, 99), text.size());
  EXPECT_EQ(previous_grapheme_boundary(text, 0), 0u);
  // 99 clamps to the end, and the whole text is one cluster, so the step back lands on 0.
  EXPECT_EQ(previous_grapheme_boundary(text, 99), 0u);
  EXPECT_EQ(next_grapheme_boundary("", 0), 0u);
  EXPECT_EQ(previous_grapheme_boundary("", 0), 0u);
}

}  // namespace
