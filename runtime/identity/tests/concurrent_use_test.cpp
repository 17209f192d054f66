// The identity files under two processes at once, a crash and a lock held too long: records of
// both writers stay, a second instance is refused, leftovers of killed saves go.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "identity/account_store.hpp"
#include "identity/instance_lock.hpp"
#include "identity/secret_vault.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zelk_identity::AccountRecord;
using zelk_identity::AccountStore;
using zelk_identity::AccountTypeId;
using zelk_identity::InstanceLock;
using zelk_identity::SecretVault;

// Every record these tests write has this type, and every count below lists only this type.
const AccountTypeId kEmail = AccountTypeId::from("email");

// Permission bits (rwx plus set-id and sticky) for comparison with 0700 or 0600; a failed stat is
// reported and gives 0 from the zeroed struct.
unsigned mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Runs `body` in a child process; gives its exit status (its code, or 128 + its signal).
template <class Body>
pid_t spawn(Body body) {
  const pid_t pid = ::fork();
  // The child leaves through _exit, skipping the parent's atexit handlers and the stdio buffers it
  // inherited; its exit code is what `body` returns, cut to its low 8 bits.
  if (pid == 0) ::_exit(body());
  return pid;
}

// Blocks until `pid` ends and folds its status into one number, as a shell does: the exit code, or
// 128 plus the ending signal, so SIGKILL gives 137.
int wait_status(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ConcurrentUse, TwoProcessesAddingAccountsKeepEveryRecord) {
  test_support::TempDir dir;
  constexpr int kPerWriter = 20;
  // Each writer reloads both files on every iteration, so each save must merge with whatever the
  // other process saved meanwhile; a save that overwrote instead would drop records and the count
  // would fall below 40.
  const auto writer = [&](const std::string& name) {
    return [&dir, name] {
      int failures = 0;
      for (int i = 0; i < kPerWriter; ++i) {
        const std::string id = name + "-" + std::to_string(i) + "@a.test";
        auto store = AccountStore::load_in(dir.path());
        AccountRecord record;
        record.id.text = id;
        record.type = kEmail;
        store.upsert(record);
        auto vault = SecretVault::open_in(dir.path());
        vault.put(id, "pw-" + id);
        failures += vault.try_save() ? 0 : 1;
        failures += store.save_in(dir.path()) ? 0 : 1;
      }
      // Becomes the child's exit status, so 0 means all 40 saves of this writer succeeded.
      return failures;
    };
  };
  const pid_t first = spawn(writer("first"));
  const pid_t second = spawn(writer("second"));
  EXPECT_EQ(wait_status(first), 0);
  EXPECT_EQ(wait_status(second), 0);

  const auto store = AccountStore::load_in(dir.path());
  ASSERT_FALSE(store.load_error()) << *store.load_error();
  // 20 records per writer times two writers: 40.
  EXPECT_EQ(store.list(kEmail).size(), 2u * kPerWriter);
  const auto vault = SecretVault::open_in(dir.path());
  // Each listed account must also find its own password, so neither file lost an entry of either
  // writer.
  for (const auto& record : store.list(kEmail))
    EXPECT_EQ(vault.get(record.id.text).value_or(zelk_identity::Secret{}).text,
              "pw-" + record.id.text);
}

TEST(ConcurrentUse, ASecondInstanceIsRefusedUntilTheFirstEndsEvenByACrash) {
  test_support::TempDir dir;
  const fs::path root = dir / "config";
  // 0: took the lock; 1: refused with the one-line text; 2: anything else.
  const auto try_lock = [&root] {
    // Runs in a forked child, so the lock is always tried by a process other than the holder.
    auto lock = InstanceLock::acquire(root);
    if (lock) return 0;
    return lock.error() == "another instance is already running with the configuration folder " +
                               root.string() + "; close it first"
               ? 1
               : 2;
  };
  {
    // Held only within this block; its release at the closing brace is what the check after the
    // block relies on.
    auto held = InstanceLock::acquire(root);
    ASSERT_TRUE(held) << held.error();
    EXPECT_EQ(mode_of(root), 0700u);
    EXPECT_EQ(wait_status(spawn(try_lock)), 1);
  }
  EXPECT_EQ(wait_status(spawn(try_lock)), 0) << "released when its holder let go";

  // A holder killed outright leaves nothing that keeps the lock.
  int ready[2];
  // The pipe lets the parent wait until the child holds the lock; without it the probe below could
  // run first and take the lock itself.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t crashed = spawn([&] {
    auto lock = InstanceLock::acquire(root);
    const char byte = lock ? 'y' : 'n';
    [[maybe_unused]] auto n = ::write(ready[1], &byte, 1);
    ::pause();
    return 0;
  });
  char byte = 0;
  // Blocks until the child has written its one byte.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'y');
  EXPECT_EQ(wait_status(spawn(try_lock)), 1);
  ::kill(crashed, SIGKILL);
  // The child sat in pause(), so only the signal could end it: 128 + SIGKILL shows it ran no
  // cleanup at all.
  EXPECT_EQ(wait_status(crashed), 128 + SIGKILL);
  // A fresh child takes the lock, so nothing the killed holder left behind keeps it.
  EXPECT_EQ(wait_status(spawn(try_lock)), 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(ConcurrentUse, AVaultLockHeldElsewhereFailsTheSaveWithinSeconds) {
  test_support::TempDir dir;
  const fs::path lock_file = dir / ".secrets.lock";
  const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  // flock locks belong to the open file description, so this descriptor's lock blocks any other
  // open of the file, even one made in this same process.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);  // another holder, as another process would be
  auto vault = SecretVault::open_in(dir.path());
  vault.put("k", "v");
  const auto started = std::chrono::steady_clock::now();
  auto saved = vault.try_save();
  const auto took = std::chrono::steady_clock::now() - started;
  ::close(fd);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), lock_file.string() +
                               " is locked by another process, which held it for more than "
                               "5000 ms; try again");
  // The bounds bracket the 5000 ms limit named in the message, with slack for scheduling.
  EXPECT_GE(took, 4500ms);
  EXPECT_LT(took, 7s);
}

TEST(ConcurrentUse, OpeningRemovesTemporariesOfKilledSavesAndFilesAreOwnerOnly) {
  test_support::TempDir dir;
  // Neither level exists yet, so the first save has to create both.
  const fs::path root = dir / "fresh" / "config";
  {
    auto vault = SecretVault::open_in(root);
    vault.put("k", "v");
    ASSERT_TRUE(vault.try_save());
    auto store = AccountStore::load_in(root);
    AccountRecord record;
    record.id.text = "a@a.test";
    record.type = kEmail;
    store.upsert(record);
    ASSERT_TRUE(store.save_in(root));
  }
  EXPECT_EQ(mode_of(root), 0700u);
  EXPECT_EQ(mode_of(root / "secrets.json"), 0600u);
  EXPECT_EQ(mode_of(root / "accounts.json"), 0600u);

  // What a save killed between its write and its rename leaves behind.
  const fs::path leftovers[] = {root / ".secrets.json.tmp-a1B2c3",
                                root / ".accounts.json.tmp-Zz9yX8"};
  for (const auto& path : leftovers) std::ofstream(path) << R"({"entries":{"removed":"old"}})";
  // Shares the vault's temporary prefix but must survive the opening, so the cleanup goes by more
  // than that prefix.
  const fs::path unrelated = root / ".secrets.json.tmp-not-ours";
  std::ofstream(unrelated) << "x";
  {
    auto vault = SecretVault::open_in(root);
    auto store = AccountStore::load_in(root);
    // The real files still give their saved entry and record with the leftovers beside them.
    EXPECT_EQ(vault.get("k").value_or(zelk_identity::Secret{}).text, "v");
    EXPECT_EQ(store.list(kEmail).size(), 1u);
  }
  for (const auto& path : leftovers) EXPECT_FALSE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(unrelated));
}

// Saves killed at random moments, as kill -9 in a loop would: the next opening leaves no copy
// of the secrets file behind.
TEST(ConcurrentUse, KilledSavesLeaveNoTemporaryOnceTheVaultOpens) {
  test_support::TempDir dir;
  // Counts files directly in the folder whose names start with the vault's temporary prefix.
  const auto temporaries = [&] {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      count += entry.path().filename().string().starts_with(".secrets.json.tmp-") ? 1 : 0;
    return count;
  };
  // Only recorded, never asserted: a kill that lands between write and rename can leave
  // temporaries, so this may exceed zero.
  int left_by_kills = 0;  // counted after each kill, before anything opens the vault again
  // Each round lets the saver run 10 ms plus (round × 37 mod 150) ms before the kill, e.g. 121 ms
  // in round 3 and 45 ms in round 5, so kills land at scattered moments of a save.
  for (int round = 0; round < 40; ++round) {
    // The child saves without end on fresh handles, writing 64 KiB values over 50 keys, so the
    // file grows large and a kill is likely to hit mid-save.
    const pid_t saver = spawn([&] {
      for (int i = 0;; ++i) {
        auto vault = SecretVault::open_in(dir.path());
        vault.put("k" + std::to_string(i % 50), std::string(64 * 1024, 's'));
        (void)vault.try_save();
      }
      return 0;
    });
    ::usleep(static_cast<useconds_t>(10000 + (round * 37) % 150 * 1000));
    ::kill(saver, SIGKILL);
    // Reaps the killed saver first, so the folder no longer changes while it is counted.
    wait_status(saver);
    left_by_kills += temporaries();
  }
  RecordProperty("temporaries_left_by_kills", left_by_kills);
  // The one opening after all 40 rounds must load the last saved file and remove every temporary.
  auto vault = SecretVault::open_in(dir.path());
  EXPECT_FALSE(vault.load_error()) << *vault.load_error();
  EXPECT_EQ(temporaries(), 0);
}

}  // namespace
