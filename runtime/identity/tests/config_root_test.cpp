/*
 * Checks the order in which the configuration folder is chosen from ZELK_CONFIG_ROOT,
 * XDG_CONFIG_HOME and HOME, each case setting all three variables: an explicit root is used as
 * given, the other two get "zelk" or ".config/zelk" appended, and empty or relative values fall
 * through to the next source.
 */
#include <gtest/gtest.h>

#include "identity/config_root.hpp"
#include "support/temp_dir.hpp"

namespace {

TEST(ConfigRoot, ResolvesInOrder) {
  struct Case {
    const char* name;
    const char* zelk;
    const char* xdg;
    const char* home;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"explicit root wins", "/r/zelk-root", "/x", "/h", "/r/zelk-root"},
      {"empty explicit root is ignored", "", "/x", "/h", "/x/zelk"},
      {"XDG config home", nullptr, "/x", "/h", "/x/zelk"},
      {"relative XDG config home is ignored", nullptr, "rel", "/h", "/h/.config/zelk"},
      {"empty XDG config home is ignored", nullptr, "", "/h", "/h/.config/zelk"},
      {"home", nullptr, nullptr, "/h", "/h/.config/zelk"},
      {"nothing set", nullptr, nullptr, nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    // A null value leaves the variable unset, and each scoped setter restores its variable when
    // the iteration ends, so cases cannot leak into each other.
    test_support::ScopedEnv zelk("ZELK_CONFIG_ROOT", c.zelk);
    test_support::ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    test_support::ScopedEnv home("HOME", c.home);
    const auto root = zelk_identity::config_root();
    if (c.expected) {
      ASSERT_TRUE(root) << c.name;
      EXPECT_EQ(root->string(), *c.expected) << c.name;
    } else {
      EXPECT_FALSE(root) << c.name;
    }
  }
}

}  // namespace
