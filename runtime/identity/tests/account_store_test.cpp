/*
 * Exercises the account store only through its public calls, each test in a fresh temporary
 * directory. The tests cover a save and reload of record order, fields and active choices, a save
 * through a symbolic link, a new record's defaults, and refusal to overwrite files that failed to
 * load. The two helpers build minimal records and compare lists by id text.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "base/atomic_file.hpp"
#include "identity/account_store.hpp"
#include "support/temp_dir.hpp"

namespace {

using zelk_identity::AccountId;
using zelk_identity::AccountRecord;
using zelk_identity::AccountStore;
using zelk_identity::AccountTypeId;

const AccountTypeId kEmail = AccountTypeId::from("email");

AccountRecord record(std::string id, std::string type = "email") {
  AccountRecord r;
  r.id.text = std::move(id);
  r.type.text = std::move(type);
  return r;
}

std::vector<std::string> ids(const std::vector<AccountRecord>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.id.text);
  return out;
}

TEST(AccountStore, KeepsOrderTypesAndTheActiveChoiceAcrossASave) {
  test_support::TempDir dir;
  auto store = AccountStore::load_in(dir.path());
  EXPECT_FALSE(store.load_error());
  AccountRecord a = record("a@x");
  a.display_name = "A";
  a.detail = "note";
  a.value = base::json::Value::parse(R"({"z":1,"a":[true,null]})");
  a.flags = 3;
  a.colour = 200;
  store.upsert(a);
  // A record of another type placed between the email ones checks that list filters by type but
  // keeps store order.
  store.upsert(record("chat", "chat"));
  store.upsert(record("b@x"));
  store.upsert(record("c@x"));
  AccountRecord b2 = record("b@x");
  b2.display_name = "B again";
  store.upsert(b2);  // replaced in place
  store.set_active(kEmail, AccountId{"b@x"});
  store.set_active(AccountTypeId::from("chat"), AccountId{"chat"});
  ASSERT_TRUE(store.save_in(dir.path()));

  auto loaded = AccountStore::load_in(dir.path());
  ASSERT_FALSE(loaded.load_error()) << *loaded.load_error();
  const auto emails = loaded.list(kEmail);
  // Order is the order of first insertion, not id order or upsert order: b@x stays second after
  // its replacement.
  EXPECT_EQ(ids(emails), (std::vector<std::string>{"a@x", "b@x", "c@x"}));
  // Whole-record equality covers detail, flags 3 and colour 200, so every field must survive the
  // file.
  EXPECT_EQ(emails[0], a);
  // The keys must keep their written order, z then a, rather than come back sorted.
  EXPECT_EQ(base::json::dump(emails[0].value), R"({"z":1,"a":[true,null]})");
  EXPECT_EQ(emails[1].display_name, "B again");
  EXPECT_EQ(loaded.active_id(kEmail), AccountId{"b@x"});

  loaded.remove(AccountId{"b@x"});
  EXPECT_EQ(ids(loaded.list(kEmail)), (std::vector<std::string>{"a@x", "c@x"}));
  // The removal is checked before any save, on the loaded store's own view.
  EXPECT_FALSE(loaded.active_id(kEmail)) << "an active choice naming a removed record is dropped";
  EXPECT_EQ(loaded.active_id(AccountTypeId::from("chat")), AccountId{"chat"});
}

// accounts.json linked from a dotfiles repository: it is read through the link and a save
// replaces the repository's file, leaving the link where it was.
TEST(AccountStore, ALinkedFileIsReadAndSavedThroughItsLink) {
  namespace fs = std::filesystem;
  test_support::TempDir dir;
  fs::create_directories(dir / "dotfiles");
  fs::create_directories(dir / "root");
  auto first = AccountStore::load_in(dir / "dotfiles");
  first.upsert(record("a@x"));
  ASSERT_TRUE(first.save_in(dir / "dotfiles"));
  // The link's target is relative to the root folder, so it resolves to dotfiles/accounts.json.
  fs::create_symlink("../dotfiles/accounts.json", dir / "root" / "accounts.json");

  auto store = AccountStore::load_in(dir / "root");
  ASSERT_FALSE(store.load_error()) << *store.load_error();
  EXPECT_EQ(ids(store.list(kEmail)), std::vector<std::string>{"a@x"});
  store.upsert(record("b@x"));
  ASSERT_TRUE(store.save_in(dir / "root"));
  // The save replaced the target, not the link, and kept a@x, which was saved before the link
  // existed.
  EXPECT_TRUE(fs::is_symlink(dir / "root" / "accounts.json"));
  EXPECT_EQ(ids(AccountStore::load_in(dir / "dotfiles").list(kEmail)),
            (std::vector<std::string>{"a@x", "b@x"}));
}

TEST(AccountStore, ANewRecordHasTheDefaults) {
  const AccountRecord r = record("x");
  EXPECT_TRUE(r.display_name.empty());
  EXPECT_FALSE(r.detail);
  EXPECT_TRUE(r.value.is_null());
  EXPECT_EQ(r.flags, 1);
  EXPECT_EQ(r.colour, 0);
}

TEST(AccountStore, NeverSavesOverAFileThatFailedToLoad) {
  struct Case {
    const char* name;
    const char* contents;
  };
  // Each case is a file the store must refuse: cut-off JSON, a record without id, a colour that
  // does not fit its byte, a repeated id, and an empty file, which differs from no file.
  const Case cases[] = {
      {"truncated", R"({"version":1,"records":[{"id":"a","type":"email")"},
      {"record without id", R"({"version":1,"records":[{"type":"email"}],"active":{}})"},
      {"colour out of range",
       R"({"version":1,"records":[{"id":"a","type":"email","colour":256}],"active":{}})"},
      {"the same id twice",
       R"({"records":[{"id":"a","type":"email"},{"id":"a","type":"email"}],"active":{}})"},
      {"empty file", ""},
  };
  for (const Case& c : cases) {
    test_support::TempDir dir;
    std::ofstream(dir / "accounts.json") << c.contents;
    auto store = AccountStore::load_in(dir.path());
    ASSERT_TRUE(store.load_error()) << c.name;
    EXPECT_TRUE(store.list(kEmail).empty()) << c.name;
    store.upsert(record("new"));
    auto saved = store.save_in(dir.path());
    ASSERT_FALSE(saved) << c.name;
    // The error names the load failure rather than some write error.
    EXPECT_NE(saved.error().find("failed to load"), std::string::npos) << saved.error();
    // The refused save must leave the file byte for byte as it was.
    EXPECT_EQ(*base::read_file(dir / "accounts.json"), c.contents) << c.name;
  }
}

}  // namespace
