#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "base/atomic_file.hpp"
#include "support/temp_dir.hpp"

namespace {

TEST(AtomicFile, ReplacesWholeFileWithTheRequestedMode) {
  test_support::TempDir dir;
  const auto path = dir / "secrets.json";
  ASSERT_TRUE(base::write_file_atomically(path, "one", base::FileMode::owner_only));
  ASSERT_TRUE(base::write_file_atomically(path, "two", base::FileMode::owner_only));
  EXPECT_EQ(base::read_file(path).value(), "two");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// The write of `path` fails part of the way in a child whose files may not grow past 4 KiB
// (SIGXFSZ ignored, so the write sees EFBIG); gives whether the child saw the failure.
bool write_fails_in_limited_child(const std::filesystem::path& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_IGN);
    const bool written = base::write_file_atomically(path, std::string(1 << 20, 'n')).has_value();
    ::_exit(written ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST(AtomicFile, AFailedWriteLeavesThatFileAsItWas) {
  test_support::TempDir dir;
  const auto path = dir / "a.txt";
  ASSERT_TRUE(base::write_file_atomically(path, "old"));
  ASSERT_TRUE(write_fails_in_limited_child(path));
  EXPECT_EQ(base::read_file(path).value(), "old");
  // Nor is its temporary file left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  EXPECT_FALSE(base::write_file_atomically(dir / "missing-dir" / "a.txt", "new"));
  EXPECT_EQ(base::read_file(dir / "none").error(), "not found");
}

TEST(AtomicFile, ReadingStopsPastItsLimit) {
  test_support::TempDir dir;
  const auto path = dir / "a.txt";
  ASSERT_TRUE(base::write_file_atomically(path, std::string(200000, 'x')));
  EXPECT_EQ(base::read_file(path, 200000).value().size(), 200000u);
  EXPECT_EQ(base::read_file(path, 199999).error(), "file too large");
  // An endless source is refused after the limit instead of being read forever.
  EXPECT_EQ(base::read_file("/dev/zero", 1000).error(), "file too large");
}

}  // namespace
