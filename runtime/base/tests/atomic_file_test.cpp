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

// A configuration file kept elsewhere (a dotfiles repository) and linked into place: the write
// replaces what the link points to and the link stays.
TEST(AtomicFile, AWriteThroughASymbolicLinkReplacesItsTargetAndKeepsTheLink) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    void (*link)(const fs::path& dir);  // makes dir/conf/settings.json lead to dir/repo/settings
    std::ptrdiff_t repo_entries;        // what the repository folder holds afterwards
  };
  const Case cases[] = {
      {"relative link",
       [](const fs::path& d) {
         fs::create_symlink("../repo/settings", d / "conf" / "settings.json");
       },
       1},
      {"absolute link",
       [](const fs::path& d) {
         fs::create_symlink(d / "repo" / "settings", d / "conf" / "settings.json");
       },
       1},
      {"a link to a link",
       [](const fs::path& d) {
         fs::create_symlink("settings", d / "repo" / "current");
         fs::create_symlink(d / "repo" / "current", d / "conf" / "settings.json");
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    fs::create_directory(dir / "conf");
    fs::create_directory(dir / "repo");
    ASSERT_TRUE(base::write_file_atomically(dir / "repo" / "settings", "old"));
    c.link(dir.path());
    const fs::path link = dir / "conf" / "settings.json";
    ASSERT_TRUE(base::write_file_atomically(link, "new", base::FileMode::owner_only));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(base::read_file(dir / "repo" / "settings").value(), "new");
    struct stat st {};
    ASSERT_EQ(::stat(link.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The temporary went where the target is, and is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "conf"), {}), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "repo"), {}), c.repo_entries);
  }
}

TEST(AtomicFile, ALinkToNothingGetsItsTargetWrittenAndALoopWritesNothing) {
  namespace fs = std::filesystem;
  test_support::TempDir dir;
  fs::create_symlink("absent.json", dir / "dangling.json");
  ASSERT_TRUE(base::write_file_atomically(dir / "dangling.json", "made"));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.json"));
  EXPECT_EQ(base::read_file(dir / "absent.json").value(), "made");

  fs::create_symlink("b.json", dir / "a.json");
  fs::create_symlink("a.json", dir / "b.json");
  const auto looped = base::write_file_atomically(dir / "a.json", "x");
  ASSERT_FALSE(looped);
  EXPECT_NE(looped.error().find("too many levels of symbolic links"), std::string::npos)
      << looped.error();
  EXPECT_TRUE(fs::is_symlink(dir / "a.json"));
  EXPECT_TRUE(fs::is_symlink(dir / "b.json"));
}

// Stale temporaries of a linked file lie beside its target.
TEST(AtomicFile, StaleTemporariesOfALinkedFileAreFoundBesideItsTarget) {
  namespace fs = std::filesystem;
  test_support::TempDir dir;
  fs::create_directory(dir / "repo");
  ASSERT_TRUE(base::write_file_atomically(dir / "repo" / "doc.zdoc", "d"));
  fs::create_symlink(dir / "repo" / "doc.zdoc", dir / "doc.zdoc");
  ASSERT_TRUE(base::write_file_atomically(dir / "repo" / ".doc.zdoc.tmp-abcdef", "left"));
  EXPECT_EQ(base::remove_stale_temporaries(dir / "doc.zdoc"), 1u);
  EXPECT_FALSE(fs::exists(dir / "repo" / ".doc.zdoc.tmp-abcdef"));
  EXPECT_TRUE(fs::exists(dir / "repo" / "doc.zdoc"));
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
