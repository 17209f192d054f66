/*
 * Tests base::GenerationalMap. A key that is looked up every round survives a stream of new keys
 * that are never looked up again, and the earliest of those keys is dropped. With Length as the
 * cost function, three inserts must leave the total value length within 20, unless a single entry
 * remains, and the latest entry must always be found.
 */
#include "base/generational_map.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Entries cost the length of their value.
struct Length {
  // The key is ignored; the cost is the string's length.
  std::size_t operator()(int, const std::string& value) const { return value.size(); }
};

TEST(GenerationalMap, KeepsWhatIsFoundAgainWhileNewKeysPassThrough) {
  base::GenerationalMap<int, std::string> map(2);
  map.insert(1, "used every round");
  for (int key = 100; key < 110; ++key) {
    map.insert(key, "passing through");
    // find(1) after each insert is what keeps key 1 while keys 100 to 109 pass through.
    ASSERT_NE(map.find(1), nullptr) << "after key " << key;
  }
  EXPECT_EQ(*map.find(1), "used every round");
  EXPECT_EQ(map.find(100), nullptr);
  // Ten keys passed through, yet at most four entries remain.
  EXPECT_LE(map.size(), 4u);
}

TEST(GenerationalMap, HoldsAtMostItsCostUnlessOneEntryAloneCostsMore) {
  struct Case {
    const char* name;
    std::size_t first, second, third;  // the costs of three entries, inserted in turn
    std::size_t kept;                  // how many remain
  };
  // In the last case the third entry alone costs 30, over the bound of 20, so only it is kept; in
  // the third, 5 + 5 + 11 = 21 leaves only the third.
  const Case cases[] = {
      {"all within a generation", 2, 2, 2, 3},
      {"the third starts a generation", 4, 4, 4, 3},
      {"the third would pass the whole bound", 5, 5, 11, 1},
      {"one entry over the bound is kept alone", 1, 1, 30, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::GenerationalMap<int, std::string, std::hash<int>, Length> map(100, 20);
    map.insert(1, std::string(c.first, 'a'));
    map.insert(2, std::string(c.second, 'b'));
    map.insert(3, std::string(c.third, 'c'));
    EXPECT_EQ(map.size(), c.kept);
    EXPECT_NE(map.find(3), nullptr);
    std::size_t cost = 0;
    map.for_each([&](int, const std::string& value) { cost += value.size(); });
    EXPECT_TRUE(cost <= 20 || map.size() == 1) << cost;
  }
}

}  // namespace
