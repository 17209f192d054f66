#include "ui/services/atomic_file.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>

#include "support/temp_dir.hpp"

namespace zelk_ui {
namespace {

// Runs one write in a child whose files may not grow past 4 KiB, so the write stops part of the
// way through: killed by SIGXFSZ, or with the signal ignored, failing with EFBIG.
int write_in_limited_child(const std::filesystem::path& target, bool killed) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
    const bool ok = atomic_file::write(target, std::string(1 << 20, 'n')).has_value();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(AtomicFile, AnInterruptedWriteLeavesTheOldFileIntact) {
  struct Case {
    const char* name;
    bool killed;
  };
  const Case cases[] = {{"killed part of the way", true}, {"failing part of the way", false}};
  for (const auto& c : cases) {
    test_support::TempDir dir;
    const auto target = dir / "saved.bin";
    ASSERT_TRUE(atomic_file::write(target, "old content"));
    const int status = write_in_limited_child(target, c.killed);
    if (c.killed) {
      ASSERT_TRUE(WIFSIGNALED(status)) << c.name;
      EXPECT_EQ(WTERMSIG(status), SIGXFSZ) << c.name;
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << c.name;
      EXPECT_EQ(WEXITSTATUS(status), 1) << c.name;
      // A failed write also takes its temporary file away.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                              std::filesystem::directory_iterator()),
                1)
          << c.name;
    }
    EXPECT_EQ(base::read_file(target), "old content") << c.name;
  }
}

TEST(AtomicFile, ReplacesAnExistingFileAndCreatesANewOne) {
  test_support::TempDir dir;
  ASSERT_TRUE(atomic_file::write(dir / "a", "one"));
  ASSERT_TRUE(atomic_file::write(dir / "a", "two"));
  EXPECT_EQ(base::read_file(dir / "a"), "two");
  EXPECT_FALSE(atomic_file::write(dir / "missing-folder" / "a", "x"));
}

}  // namespace
}  // namespace zelk_ui
