/*
 * Checks small helpers against worked values. It covers civil dates and weekdays from day counts,
 * UTF-8 boundary steps, and byte sizes in steps of 1024. It also checks RichTextLayout's
 * byte-offset interface over TestTextRenderer's fixed advances.
 */
#include <gtest/gtest.h>

#include "ui/byte_format.hpp"
#include "ui/date.hpp"
#include "ui/rich_text.hpp"
#include "ui/test_text.hpp"
#include "ui/text_selection.hpp"

namespace zelk_ui {
namespace {

TEST(DateHelpers, CivilDatesAndWeekdays) {
  struct Case {
    const char* name;
    std::int64_t days;
    date::CivilDate expected;
    unsigned weekday;
  };
  // Weekdays number Sunday as 0; day 0 is 1970-01-01, and negative counts reach back to year 0.
  const Case cases[] = {
      {"epoch is a Thursday", 0, {1970, 1, 1}, 4}, {"day before the epoch", -1, {1969, 12, 31}, 3},
      {"leap day", 11016, {2000, 2, 29}, 2},       {"far past", -719468, {0, 3, 1}, 3},
      {"a Sunday", 20436, {2025, 12, 14}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(date::civil_from_days(c.days), c.expected) << c.name;
    EXPECT_EQ(date::weekday(c.days), c.weekday) << c.name;
  }
  // Weekdays repeat every seven days across the epoch, negative counts included.
  for (std::int64_t d = -30; d < 30; ++d) EXPECT_EQ(date::weekday(d + 7), date::weekday(d)) << d;
}

TEST(TextHelpers, CharBoundariesBytesAndRichTextOffsets) {
  const std::string text = "aé日b";  // 1 + 2 + 3 + 1 bytes
  EXPECT_EQ(text_selection::next_char_boundary(text, 0), 1u);
  EXPECT_EQ(text_selection::next_char_boundary(text, 1), 3u);
  EXPECT_EQ(text_selection::next_char_boundary(text, 3), 6u);
  // At the end of the text, and at 0 going back, the offset stays where it is.
  EXPECT_EQ(text_selection::next_char_boundary(text, 7), 7u);
  EXPECT_EQ(text_selection::prev_char_boundary(text, 6), 3u);
  EXPECT_EQ(text_selection::prev_char_boundary(text, 3), 1u);
  EXPECT_EQ(text_selection::prev_char_boundary(text, 0), 0u);

  struct Case {
    std::uint64_t bytes;
    const char* expected;
  };
  // One decimal is shown below 10 and rounded away from 10 up, so 10.5 KB prints 11 KB, 1048575
  // rounds up to 1 MB, and 5,000,000 bytes (4.77 MB) prints 4.8.
  const Case sizes[] = {{0, "0 B"},           {1023, "1023 B"},           {1024, "1 KB"},
                        {1536, "1.5 KB"},     {10 * 1024 + 512, "11 KB"}, {1048575, "1 MB"},
                        {5'000'000, "4.8 MB"}};
  for (const auto& c : sizes) {
    EXPECT_EQ(format::bytes(c.bytes), c.expected) << c.bytes;
    EXPECT_EQ(format_bytes(c.bytes), c.expected) << c.bytes;
  }

  TestTextRenderer renderer;
  TextSpan bold = TextSpan::plain("日b");
  bold.bold = true;
  auto rich =
      RichTextLayout::shape_styled(renderer, {TextSpan::plain("aé"), bold}, TextStyle{10, 0}, 400);
  // Byte offsets go in and come out; positions are those of characters.
  EXPECT_EQ(rich.caret(3).x, 10);  // after "aé": two 5 px characters
  // x 10.1 lies before the middle of the bold "日" (10 + 5.6 / 2 at weight 3), so the hit is byte
  // 3, just before it.
  EXPECT_EQ(rich.hit(10.1, 2), 3u);
  // Bytes 1 to 6 cover é and 日 on the single line the 400 width leaves, so there is one rectangle.
  EXPECT_EQ(rich.selection_rects(1, 6).size(), 1u);
  EXPECT_EQ(rich.height(), 12.5);
}

}  // namespace
}  // namespace zelk_ui
