/*
 * Tests the account list in memory, with no files: removing an id and where the current entry then
 * lands, upserting, reading the current account's settings, and making a new entry. list_of builds
 * a list whose ids double as e-mail addresses, and ids reads them back in order. The removal test
 * walks a table, building a fresh list per row and naming the row on failure.
 */
#include <gtest/gtest.h>

#include "accounts/account_list.hpp"

namespace {

using mail::AccountEntry;
using mail::AccountList;

// Each id is copied into the entry's id before being moved into its e-mail, so both fields hold
// the same text. The active index is stored unchecked, so rows can start past the end.
AccountList list_of(std::vector<std::string> ids, std::size_t active) {
  AccountList list;
  for (std::string& id : ids) {
    AccountEntry entry;
    entry.id = id;
    entry.config.email = std::move(id);
    list.entries.push_back(std::move(entry));
  }
  list.active_index = active;
  return list;
}

std::vector<std::string> ids(const AccountList& list) {
  std::vector<std::string> out;
  for (const AccountEntry& e : list.entries) out.push_back(e.id);
  return out;
}

TEST(AccountList, RemoveKeepsTheCurrentAccountWhereItCan) {
  struct Case {
    const char* name;
    std::vector<std::string> before;
    std::size_t active;
    const char* removed;
    std::vector<std::string> after;
    std::optional<std::string> current;
  };
  // Worked row: {a, x, x, d} with index 3 on d, removing x drops both copies and the current entry
  // stays d. The index-7 row shows active() reading the last entry when the index is beyond the
  // end.
  const Case cases[] = {
      {"last of two while it is current", {"a", "b"}, 1, "b", {"a"}, "a"},
      {"the only entry", {"a"}, 0, "a", {}, std::nullopt},
      {"an entry before the current one", {"a", "b", "c"}, 2, "a", {"b", "c"}, "c"},
      {"every copy of an id before the current one", {"a", "x", "x", "d"}, 3, "x", {"a", "d"}, "d"},
      {"an entry after the current one", {"a", "b", "c"}, 0, "c", {"a", "b"}, "a"},
      {"the current entry in the middle: the next one follows",
       {"a", "b", "c"},
       1,
       "b",
       {"a", "c"},
       "c"},
      {"an id that is not listed", {"a", "b"}, 1, "zz", {"a", "b"}, "b"},
      {"an index past the end keeps reading the last entry",
       {"a", "b", "c"},
       7,
       "a",
       {"b", "c"},
       "c"},
      {"ids compare byte for byte", {"A@x", "a@x"}, 1, "A@x", {"a@x"}, "a@x"},
  };
  for (const Case& c : cases) {
    AccountList list = list_of(c.before, c.active);
    list.remove(c.removed);
    EXPECT_EQ(ids(list), c.after) << c.name;
    const AccountEntry* current = list.active();
    // An emptied list has no current entry, so the pointer becomes an optional id that can equal
    // nullopt.
    EXPECT_EQ(current ? std::optional(current->id) : std::nullopt, c.current) << c.name;
  }
}

// Upserting b replaces it in place, with no reordering, and moves the current entry from c to b,
// seen through its new display name. The unknown id d is appended and becomes current at index 3.
TEST(AccountList, UpsertReplacesInPlaceOrAppendsAndMakesItCurrent) {
  AccountList list = list_of({"a", "b", "c"}, 2);
  AccountEntry b;
  b.id = "b";
  b.config.display_name = "B";
  list.upsert(b);
  EXPECT_EQ(ids(list), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(list.active()->config.display_name, "B");
  AccountEntry d;
  d.id = "d";
  list.upsert(d);
  EXPECT_EQ(list.active_index, 3u);
}

TEST(AccountList, CurrentConfigCarriesThePasswordOrIsTheDefault) {
  EXPECT_EQ(mail::current_account_config(AccountList{}), mail::StoredConfig{});
  // Index 5 is past both entries, so the configuration comes from the last entry, b, which carries
  // the password.
  AccountList list = list_of({"a", "b"}, 5);
  list.entries[1].config.password = "pw";
  EXPECT_EQ(mail::current_account_config(list).password, "pw");
}

TEST(AccountEntry, MakeKeysByAddressOrAFreshId) {
  mail::StoredConfig with_address;
  with_address.email = "ada@example.org";
  EXPECT_EQ(AccountEntry::make(with_address).id, "ada@example.org");
  const AccountEntry a = AccountEntry::make({});
  const AccountEntry b = AccountEntry::make({});
  EXPECT_TRUE(a.id.starts_with("account-")) << a.id;
  // Without an address the id is "account-" plus 36 characters, and two calls give different ids.
  EXPECT_EQ(a.id.size(), std::string("account-").size() + 36);
  EXPECT_NE(a.id, b.id);
  EXPECT_FALSE(a.collapsed);
  EXPECT_EQ(a.avatar_seed, 0);
}

}  // namespace
