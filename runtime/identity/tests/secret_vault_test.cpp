/*
 * Exercises the secrets file kept by SecretVault: owner-only modes on save, refusal to read or
 * overwrite a file others can read or that failed to load, reading and saving through a symlink,
 * and merging when several handles or threads that opened the vault at different times save in
 * turn.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "base/atomic_file.hpp"
#include "identity/secret_vault.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using zelk_identity::SecretVault;

fs::path secrets_file(const fs::path& dir) {
  return dir / "secrets.json";
}
fs::path secrets_file(const test_support::TempDir& dir) {
  return secrets_file(dir.path());
}

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// Writes the bytes, then sets exactly `mode`, replacing whatever the process umask left at
// creation.
void write_raw(const fs::path& path, std::string_view bytes, unsigned mode) {
  std::ofstream(path, std::ios::binary) << bytes;
  fs::permissions(path, static_cast<fs::perms>(mode), fs::perm_options::replace);
}

std::string text_of(const SecretVault& vault, std::string_view key) {
  auto secret = vault.get(key);
  return secret ? secret->text : "<none>";
}

TEST(SecretVault, SavesAnOwnerOnlyFileThatReadsBack) {
  test_support::TempDir dir;
  const fs::path root = dir / "nested" / "root";
  // A missing file is no load error; the save below creates both folders, owner-only.
  auto vault = SecretVault::open_in(root);
  EXPECT_FALSE(vault.load_error());
  vault.put("ada@example.org", "pw");
  vault.put("gone", "x");
  // Removed before the first save, so the entry must never reach the file.
  vault.remove("gone");
  ASSERT_TRUE(vault.try_save());
  EXPECT_EQ(mode_of(root / "secrets.json"), 0600u);
  EXPECT_EQ(mode_of(root), 0700u);

  auto reopened = SecretVault::open_in(root);
  EXPECT_EQ(text_of(reopened, "ada@example.org"), "pw");
  EXPECT_EQ(text_of(reopened, "gone"), "<none>");
}

TEST(SecretVault, RefusesAFileOthersCanRead) {
  // Each mode gives group or others at least read access.
  for (const unsigned mode : {0644u, 0640u, 0604u, 0660u}) {
    test_support::TempDir dir;
    const std::string original = R"({"version":1,"entries":{"k":{"text":"secret","note":null}}})";
    write_raw(secrets_file(dir), original, mode);

    auto vault = SecretVault::open_in(dir.path());
    ASSERT_TRUE(vault.load_error()) << mode;
    EXPECT_NE(vault.load_error()->find("can be read by group or others"), std::string::npos)
        << *vault.load_error();
    // The refused file's contents never enter the handle, and the next check makes sure the secret
    // text is not quoted in the error either.
    EXPECT_EQ(text_of(vault, "k"), "<none>") << "a refused file is never read";
    EXPECT_EQ(vault.load_error()->find("secret\""), std::string::npos);

    // Saving over a refused file must fail as well, leaving its bytes and its mode as they were.
    vault.put("other", "x");
    auto saved = vault.try_save();
    ASSERT_FALSE(saved) << mode;
    EXPECT_NE(saved.error().find("can be read by group or others"), std::string::npos);
    EXPECT_EQ(*base::read_file(secrets_file(dir)), original);
    EXPECT_EQ(mode_of(secrets_file(dir)), mode);
  }
}

// secrets.json linked from elsewhere: read and saved through the link, which stays; the mode
// check holds for the file it leads to.
TEST(SecretVault, ALinkedFileIsReadAndSavedThroughItsLink) {
  test_support::TempDir dir;
  fs::create_directories(dir / "dotfiles");
  fs::create_directories(dir / "root");
  const fs::path target = dir / "dotfiles" / "secrets.json";
  write_raw(target, R"({"version":1,"entries":{"k":{"text":"one","note":null}}})", 0600);
  // root/secrets.json becomes a symlink to the file under dotfiles.
  fs::create_symlink(target, secrets_file(dir / "root"));

  auto vault = SecretVault::open_in(dir / "root");
  ASSERT_FALSE(vault.load_error()) << *vault.load_error();
  EXPECT_EQ(text_of(vault, "k"), "one");
  vault.put("k", "two");
  ASSERT_TRUE(vault.try_save());
  // The save rewrote the target, not the link, and kept the target owner-only.
  EXPECT_TRUE(fs::is_symlink(secrets_file(dir / "root")));
  EXPECT_EQ(mode_of(target), 0600u);
  // Opening the target's own folder shows the new value, so the write went through the link.
  EXPECT_EQ(text_of(SecretVault::open_in(dir / "dotfiles"), "k"), "two");

  // Only the target's mode changes; the refusal follows from the file the link leads to.
  fs::permissions(target, fs::perms(0644), fs::perm_options::replace);
  auto refused = SecretVault::open_in(dir / "root");
  ASSERT_TRUE(refused.load_error());
  EXPECT_NE(refused.load_error()->find("can be read by group or others"), std::string::npos);
}

TEST(SecretVault, NeverSavesOverAFileThatFailedToLoad) {
  struct Case {
    const char* name;
    const char* contents;
  };
  // Broken JSON, wrong shapes, a duplicated key and an empty file all count as failed loads.
  const Case cases[] = {
      {"truncated", R"({"version":1,"entries":{"k":{"text":"s")"},
      {"not an object", "[]"},
      {"entry without text", R"({"version":1,"entries":{"k":{"note":null}}})"},
      {"duplicated key", R"({"version":1,"entries":{"k":{"text":"a"},"k":{"text":"b"}}})"},
      {"empty file", ""},
      {"bare secret", R"({"entries":{"k":{"text":hunter2}}})"},
  };
  for (const Case& c : cases) {
    test_support::TempDir dir;
    write_raw(secrets_file(dir), c.contents, 0600);
    auto vault = SecretVault::open_in(dir.path());
    ASSERT_TRUE(vault.load_error()) << c.name;
    // The last case's bare token must not be echoed into the error message.
    EXPECT_EQ(vault.load_error()->find("hunter"), std::string::npos) << *vault.load_error();
    vault.put("new", "x");
    auto saved = vault.try_save();
    ASSERT_FALSE(saved) << c.name;
    // A failed load blocks every later save of that handle, and the file keeps exactly the bytes
    // written.
    EXPECT_NE(saved.error().find("refusing to save"), std::string::npos) << saved.error();
    EXPECT_EQ(*base::read_file(secrets_file(dir)), c.contents) << c.name;
  }
}

TEST(SecretVault, HandlesSavingInTurnKeepEachOthersChanges) {
  test_support::TempDir dir;
  {
    auto seed = SecretVault::open_in(dir.path());
    seed.put("kept", "old");
    seed.put("doomed", "old");
    ASSERT_TRUE(seed.try_save());
  }
  // Interface, engine and verification threads each hold a handle opened before the others save.
  auto ui = SecretVault::open_in(dir.path());
  auto engine = SecretVault::open_in(dir.path());
  engine.put("ada@example.org", R"({"access_token":"t"})");
  ui.put("bob@example.org", "pw");
  ui.remove("doomed");
  ASSERT_TRUE(engine.try_save());
  // The ui handle never saw the engine's entry, yet its save must keep it while applying its own
  // put and removal.
  ASSERT_TRUE(ui.try_save());
  EXPECT_EQ(text_of(ui, "ada@example.org"), R"({"access_token":"t"})")
      << "a save refreshes the handle";

  // The engine opened while "doomed" still existed; its second save must not write it back, so a
  // save carries only the handle's own changes onto the file on disk.
  engine.put("ada@example.org", R"({"access_token":"t2"})");
  ASSERT_TRUE(engine.try_save());
  EXPECT_EQ(text_of(engine, "doomed"), "<none>");

  auto after = SecretVault::open_in(dir.path());
  EXPECT_EQ(text_of(after, "ada@example.org"), R"({"access_token":"t2"})");
  EXPECT_EQ(text_of(after, "bob@example.org"), "pw");
  EXPECT_EQ(text_of(after, "kept"), "old");
  EXPECT_EQ(text_of(after, "doomed"), "<none>");
}

TEST(SecretVault, ConcurrentSavesFromThreadsLoseNothing) {
  test_support::TempDir dir;
  constexpr int kThreads = 4;
  constexpr int kRounds = 15;
  {
    // The jthreads join as the vector leaves this block, so the checks below run after all 60
    // saves.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kRounds; ++i) {
          auto vault = SecretVault::open_in(dir.path());
          vault.put("t" + std::to_string(t) + "-" + std::to_string(i), "v");
          // A fresh handle per round means each save has to merge with saves from other threads; 4
          // × 15 gives 60 distinct keys at the end.
          EXPECT_TRUE(vault.try_save());
        }
      });
    }
  }
  auto vault = SecretVault::open_in(dir.path());
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kRounds; ++i) {
      EXPECT_EQ(text_of(vault, "t" + std::to_string(t) + "-" + std::to_string(i)), "v");
    }
  }
}

TEST(SecretVault, GetSeesUnsavedChangesAndAnUnsavableVaultSaysWhy) {
  // With all three variables unset there is no configuration folder, yet open() still gives a
  // working in-memory vault.
  test_support::ScopedEnv zelk("ZELK_CONFIG_ROOT", nullptr);
  test_support::ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  test_support::ScopedEnv home("HOME", nullptr);
  auto vault = SecretVault::open();
  EXPECT_FALSE(vault.get("k"));
  vault.put("k", "v");
  EXPECT_EQ(text_of(vault, "k"), "v");
  vault.remove("k");
  EXPECT_FALSE(vault.get("k"));
  auto saved = vault.try_save();
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "no configuration directory to keep secrets in");
}

}  // namespace
