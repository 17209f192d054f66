// What the application reads and writes of its own: the compose format preference, the sample
// folder, the blob store and the welcome screen.
#include <gtest/gtest.h>

#include <fstream>

#include "app_fixture.hpp"
#include "base/atomic_file.hpp"
#include "support/temp_dir.hpp"

namespace {

using app_fixture::make_app;

// Only the exact lowercase "text" in well-formed JSON turns the plain composer on. An uppercase
// value, text that is not JSON, or no file leaves it off.
TEST(ComposePreference, OnlyTheTextFormatOpensThePlainComposer) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
    bool plain;
  };
  const Case cases[] = {
      {"text", R"({"compose_format":"text"})", true},
      {"html", R"({"compose_format":"html"})", false},
      {"another value", R"({"compose_format":"TEXT"})", false},
      {"not JSON", "compose_format=text", false},
      {"no file", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh config root, so no case sees another's file. The file is written
    // before make_app, which is where the preference is read.
    test_support::TempDir root;
    test_support::ScopedEnv env{"ZELK_CONFIG_ROOT", root.path().c_str()};
    if (c.file) std::ofstream(root / "mail-local.json") << *c.file;
    auto a = make_app(state_fixture::state_of({}), false, std::nullopt);
    EXPECT_EQ(a->plain_compose(), c.plain);
  }
}

TEST(ComposePreference, AChangeIsWrittenAndReadBack) {
  test_support::TempDir root;
  test_support::ScopedEnv env{"ZELK_CONFIG_ROOT", root.path().c_str()};
  {
    auto a = make_app(state_fixture::state_of({}), false, std::nullopt);
    a->store_compose_format(true);
    EXPECT_TRUE(a->plain_compose());
    EXPECT_EQ(a.status(), std::nullopt);
  }
  EXPECT_EQ(base::read_file(root / "mail-local.json"), R"({"compose_format":"text"})");
  auto again = make_app(state_fixture::state_of({}), false, std::nullopt);
  EXPECT_TRUE(again->plain_compose());
}

TEST(ComposePreference, AFailedWriteKeepsTheOldValueAndSaysWhy) {
  test_support::TempDir dir;
  std::ofstream(dir / "file") << "x";
  // The config root names an ordinary file, so nothing can be saved beneath it. The format stays
  // off, and the status starts with a fixed sentence followed by the reason.
  test_support::ScopedEnv env{"ZELK_CONFIG_ROOT", (dir / "file").c_str()};
  auto a = make_app(state_fixture::state_of({}), false, std::nullopt);
  a->store_compose_format(true);
  EXPECT_FALSE(a->plain_compose());
  ASSERT_TRUE(a.status());
  EXPECT_TRUE(
      a.status()->starts_with("Compose format changed, but could not save that preference: "))
      << *a.status();
}

TEST(ComposePreference, WithoutAFolderTheChangeStaysInMemory) {
  // Without a folder there is no preferences path, so the change lives only in memory with no
  // status. Asking for a blob store gives a non-empty error.
  auto a =
      make_app(state_fixture::state_of({}), false, mail::app::SampleDirectory::without_directory());
  EXPECT_EQ(a->local_preferences_path(), std::nullopt);
  a->store_compose_format(true);
  EXPECT_TRUE(a->plain_compose());
  EXPECT_EQ(a.status(), std::nullopt);
  // Nor is there a place for attachments, and asking says so.
  const auto blobs = a->blob_store();
  ASSERT_FALSE(blobs);
  EXPECT_FALSE(blobs.error().empty());
}

TEST(SampleMode, TheSampleFolderHoldsThePreferencesAndTheBlobs) {
  // The created sample folder holds the preferences file and is the parent of the blob directory.
  auto a = make_app(state_fixture::state_of({}), false, mail::app::SampleDirectory::create());
  ASSERT_TRUE(a->sample_directory()->path());
  const auto dir = *a->sample_directory()->path();
  EXPECT_EQ(a->local_preferences_path(), dir / "mail-local.json");
  const auto blobs = a->blob_store();
  ASSERT_TRUE(blobs);
  EXPECT_EQ(blobs->directory().parent_path(), dir);
}

TEST(Welcome, ShowsWithoutAnAccountAsTheOnlyChild) {
  // An empty account list shows only the EmptyState child; the fixture state shows no welcome and
  // no children.
  auto none = make_app(mail::MailState(mail::AccountList{}, nullptr), false);
  EXPECT_TRUE(none->shows_welcome());
  ASSERT_EQ(none->children().size(), 1u);
  EXPECT_EQ(none->children()[0]->widget_name(), "EmptyState");

  auto one = make_app(state_fixture::state_of({}), false);
  EXPECT_FALSE(one->shows_welcome());
  EXPECT_TRUE(one->children().empty());
}

}  // namespace
