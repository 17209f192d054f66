/*
 * Checks that ownership of a descriptor moves with UniqueFd: after two moves only the final holder
 * closes it, and release() leaves the descriptor open for the caller to close.
 */
#include "base/unique_fd.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

namespace {

bool is_open(int fd) {
  // F_GETFD fails on a descriptor that is not open.
  return ::fcntl(fd, F_GETFD) != -1;
}

TEST(UniqueFd, OnlyTheLastOwnerCloses) {
  const int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  {
    base::UniqueFd first(raw);
    base::UniqueFd second(std::move(first));
    EXPECT_FALSE(first.valid());
    base::UniqueFd third;
    third = std::move(second);
    EXPECT_EQ(third.get(), raw);
    EXPECT_TRUE(is_open(raw));
  }
  EXPECT_FALSE(is_open(raw));

  const int kept = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(kept, 0);
  {
    base::UniqueFd owner(kept);
    EXPECT_EQ(owner.release(), kept);
  }
  EXPECT_TRUE(is_open(kept));
  ::close(kept);
}

}  // namespace
