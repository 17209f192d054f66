// Avatars, dates, elision and the one-line preview.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw/avatar.hpp"
#include "draw/dates.hpp"
#include "draw/text_helpers.hpp"
#include "ui/recording_scene.hpp"
#include "ui/services/image_store.hpp"
#include "ui/services/tests/image_fixtures.hpp"
#include "ui/test_text.hpp"
#include "ui/theme.hpp"

namespace {

using mail::Contact;
using namespace mail::draw;

struct InitialsCase {
  const char* name;
  Contact contact;
  std::string expected;
};

// Initials come from the name, or from the address when the name is empty. Spaces, dots,
// underscores, '@' and other Unicode white space all split the pieces. Full upper-casing turns ß
// into "SS", which gives three characters. With no letters, or a name made only of separators, the
// result is "?".
TEST(Avatar, InitialsComeFromTheFirstTwoPieces) {
  const std::vector<InitialsCase> cases = {
      {"two words", Contact::make("mara lindqvist", "x@y"), "ML"},
      {"three words use the first two", Contact::make("Ana de Souza", "x@y"), "AD"},
      {"dotted local part without a name", Contact::make("", "jonas.weller@example.com"), "JW"},
      {"single piece", Contact::make("", "root"), "R"},
      {"only separators", Contact::make("", " ._@ "), "?"},
      {"a present name is used alone even without initials", Contact::make("...", "ab@cd"), "?"},
      {"full upper-casing may give two characters", Contact::make("ßen ölm", "x@y"), "SSÖ"},
      {"other white space separates", Contact::make("a\u00a0b", "x@y"), "AB"},
  };
  for (const InitialsCase& c : cases) EXPECT_EQ(avatar_initials(c.contact), c.expected) << c.name;
}

TEST(Avatar, UrlsIgnoreCaseAndBlanksWhileColoursHashTheAddressAsStored) {
  EXPECT_EQ(md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  // The URL hashes the address after trimming and lower-casing it, so the padded mixed-case form
  // gives the same URL.
  const std::string url = avatar_url("mara@example.com");
  EXPECT_EQ(url, "https://" + std::string(kAvatarHost) + "/avatar/" + md5_hex("mara@example.com") +
                     "?s=96&d=404");
  EXPECT_EQ(avatar_url("  Mara@Example.COM \t"), url);
  const zelk_ui::Theme theme = zelk_ui::Theme::dark();
  // An empty address with seed 0 lands on palette entry 0.
  EXPECT_EQ(avatar_color(theme, "", 0), theme.accent);
  // h = 1 x 31 + 'a' (97) = 128 -> entry 0; seed 2 gives 159 -> entry 7.
  EXPECT_EQ(avatar_color(theme, "a", 1), theme.accent);
  EXPECT_EQ(avatar_color(theme, "a", 2), zelk_ui::Color::rgb8(20, 184, 166));
}

TEST(Avatar, APictureCoversTheCircleAndAMissingOneFallsBackToInitials) {
  const zelk_ui::Theme theme = zelk_ui::Theme::dark();
  zelk_ui::TestTextRenderer text;
  const Contact contact = Contact::make("Mara Lindqvist", "mara@example.com");
  const auto loader = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  auto images = std::make_shared<zelk_ui::ImageStore>(loader);
  zelk_ui::RecordingScene scene;
  // The loader never gives bytes, so no image is drawn and the initials are painted instead.
  draw_avatar(scene, zelk_ui::Affine::identity(), text, theme, images, contact, 50, 50, 20, 0);
  EXPECT_TRUE(scene.ops_of(zelk_ui::RecordedOp::Kind::Image).empty());
  EXPECT_NE(scene.find_text("ML"), nullptr);
  // Waits until the store has no pending work, so none of it outlives the test.
  EXPECT_TRUE(images->wait_idle(std::chrono::seconds(5)));
}

TEST(Avatar, AWidePictureIsScaledToCoverTheCircleAndCentred) {
  const zelk_ui::Theme theme = zelk_ui::Theme::dark();
  zelk_ui::TestTextRenderer text;
  const Contact contact = Contact::make("Mara Lindqvist", "mara@example.com");
  auto images =
      std::make_shared<zelk_ui::ImageStore>([](std::string_view) -> std::optional<std::string> {
        return zelk_ui::testing::png_bytes(200, 100);
      });
  // Fetches and decodes the picture before drawing, so draw_avatar finds it ready.
  images->get(avatar_url(contact.address));
  ASSERT_TRUE(images->wait_idle(std::chrono::seconds(5)));
  zelk_ui::RecordingScene scene;
  draw_avatar(scene, zelk_ui::Affine::identity(), text, theme, images, contact, 50, 50, 20, 0);
  const auto pictures = scene.ops_of(zelk_ui::RecordedOp::Kind::Image);
  ASSERT_EQ(pictures.size(), 1u);
  // Scaled by 0.4 to 80 x 40, starting 20 left of the square: 20 cut off at each side.
  EXPECT_EQ(pictures[0].rect, (zelk_ui::Rect{10, 30, 90, 70}));
  const auto layers = scene.ops_of(zelk_ui::RecordedOp::Kind::PushLayer);
  ASSERT_EQ(layers.size(), 1u);
  // The layer clips to the 40-pixel square around (50, 50) with radius 20, which makes it the
  // circle. No open layers remain afterwards, so the clip was closed.
  EXPECT_EQ(layers[0].rect, (zelk_ui::Rect{30, 30, 70, 70}));
  EXPECT_EQ(layers[0].radius, 20);
  EXPECT_EQ(scene.open_layers(), 0);
  EXPECT_EQ(scene.find_text("ML"), nullptr);
}

struct DateCase {
  const char* name;
  std::int64_t message;
  std::int64_t now;
  std::string expected;
};

TEST(Dates, ListDatesAreRelativeToTheDayOfNow) {
  // Times are minutes since the Unix epoch, so a day is 1440 and 600 minutes is 10:00.
  const std::int64_t day = 1440;
  const std::int64_t now = 20'000 * day + 600;  // 10:00 on day 20000, a Friday
  // Buckets go by calendar day, not elapsed time: one minute before midnight is "Yesterday". A
  // date later than now falls through to month and day.
  const std::vector<DateCase> cases = {
      {"same day shows the time", 20'000 * day + 5, now, "00:05"},
      {"one day back is yesterday even within 24 hours", 20'000 * day - 1, now, "Yesterday"},
      {"two to six days give the weekday", 19'998 * day, now, "Wed"},
      {"six days", 19'994 * day, now, "Sat"},
      {"seven days give month and day", 19'993 * day, now, "Sep 27"},
      {"a message from tomorrow", 20'001 * day, now, "Oct 5"},
  };
  for (const DateCase& c : cases) {
    EXPECT_EQ(format_list_date(c.message, c.now), c.expected) << c.name;
  }
  EXPECT_EQ(format_full_date(0), "Jan 1, 1970, 00:00");
  EXPECT_EQ(format_full_date(-1), "Dec 31, 1969, 23:59");
  // One minute before the epoch is the previous calendar day, so negative times are handled.
  EXPECT_EQ(format_list_date(-1, 0), "Yesterday");
}

TEST(TextHelpers, ElisionNeedsMoreThanOnePixel) {
  zelk_ui::TestTextRenderer text;
  // A width of 1.0 or less gives nothing. Any larger width uses the renderer's own weighted
  // elision.
  EXPECT_EQ(elide_to_width(text, "Hello", 12, 1.0, 0), "");
  EXPECT_EQ(elide_to_width(text, "Hello", 12, 1000, 0), "Hello");
  EXPECT_EQ(elide_to_width(text, "Hello", 12, 1.01, 0),
            text.elide_to_width_weighted("Hello", 12, 1.01f, 0));
}

TEST(TextHelpers, PreviewIsTheFirstLineWithBlanksFolded) {
  // Only the first line is kept. Runs of white space, including the ideographic space, fold to one
  // space and the ends are trimmed. An invalid byte becomes U+FFFD.
  EXPECT_EQ(mail::one_line_preview("  Hi \t there\u3000you  \nsecond"), "Hi there you");
  EXPECT_EQ(mail::one_line_preview(""), "");
  EXPECT_EQ(mail::one_line_preview("\nonly second"), "");
  EXPECT_EQ(mail::one_line_preview("bad \xff byte"), "bad \uFFFD byte");
}

TEST(TextHelpers, HugeTextIsCutBeforeItIsShaped) {
  zelk_ui::TestTextRenderer text;
  const std::string huge(1'000'000, 'x');
  const std::string shown = elide_to_width(text, huge, 12, 100'000, 0);
  // The text is cut to kMaxShownChars before shaping; the three extra bytes are the UTF-8
  // ellipsis.
  EXPECT_LE(shown.size(), kMaxShownChars + 3);
  EXPECT_TRUE(shown.ends_with("…"));
  // Blanks fold before the length cut, so the first three characters are "a b" rather than "a" and
  // two spaces.
  EXPECT_EQ(mail::one_line_preview("a  b c d", 3), "a b");
  EXPECT_EQ(mail::one_line_preview(huge, 10).size(), 10u);
}

}  // namespace
