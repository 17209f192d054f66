/*
 * Checks that a reporter records the last status of one account under its root's sync-status
 * folder, whatever the id, and that the static query reads it back, giving nothing for an account
 * that never reported.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "identity/sync_reporter.hpp"
#include "support/temp_dir.hpp"

namespace {

using zelk_identity::AccountSyncReporter;
using zelk_identity::SyncStatus;

TEST(AccountSyncReporter, RecordsTheLastStatusPerAccount) {
  test_support::TempDir dir;
  AccountSyncReporter ada("ada@example.org", dir.path());
  AccountSyncReporter bob("bob@example.org", dir.path());
  // Each report returns whether it was recorded; ada's later succeeded() replaces its started(),
  // and bob's report leaves ada's alone.
  ASSERT_TRUE(ada.started());
  ASSERT_TRUE(bob.needs_authentication());
  ASSERT_TRUE(ada.succeeded());
  EXPECT_EQ(AccountSyncReporter::last_status(dir.path(), "ada@example.org"), SyncStatus::Succeeded);
  EXPECT_EQ(AccountSyncReporter::last_status(dir.path(), "bob@example.org"),
            SyncStatus::NeedsAuthentication);
  EXPECT_EQ(AccountSyncReporter::last_status(dir.path(), "carol@example.org"), std::nullopt);
}

TEST(AccountSyncReporter, AnyIdStaysInsideItsFolder) {
  test_support::TempDir dir;
  const std::filesystem::path root = dir / "root";
  // Ids with separators, parent references, an absolute path and a newline; each must still be
  // written and read back under root, which does not exist beforehand.
  for (const char* id : {"../../escape", "/etc/passwd", "..", "a/b", "new\nline"}) {
    AccountSyncReporter reporter(id, root);
    ASSERT_TRUE(reporter.offline()) << id;
    EXPECT_EQ(AccountSyncReporter::last_status(root, id), SyncStatus::Offline) << id;
  }
  std::size_t outside = 0;
  // Any regular file outside root/sync-status, at any depth of the temporary folder, counts as an
  // escape.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (entry.is_regular_file() && entry.path().parent_path() != root / "sync-status") ++outside;
  }
  EXPECT_EQ(outside, 0u);
}

TEST(AccountSyncReporter, WithoutARootNothingIsRecorded) {
  // With no root there is nowhere to write, so the report returns false.
  AccountSyncReporter reporter("ada@example.org", std::nullopt);
  EXPECT_TRUE(reporter.failed());
}

}  // namespace
