/*
 * Tests loading and saving the mail account list through an identity account store and a secret
 * vault under a temporary configuration root. Root points ZELK_CONFIG_ROOT at a temporary
 * directory for its lifetime. Its helpers seed records, the active id and vault entries before the
 * call under test, and reopen the files afterwards to read back what was written. The tests check
 * what loading skips and which vault text becomes a password. They also check that saving writes
 * no passwords, removes vault entries only for accounts the list itself held, and changes no file
 * when it fails.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "accounts/account_persistence.hpp"
#include "base/atomic_file.hpp"
#include "identity/account_store.hpp"
#include "identity/secret_vault.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using mail::AccountAuth;
using mail::AccountEntry;
using mail::AccountList;
using zelk_identity::AccountId;
using zelk_identity::AccountStore;
using zelk_identity::SecretVault;

// Records are listed per account type, so a record stored under another type, such as "chat",
// never appears through this id.
const auto kEmail = zelk_identity::AccountTypeId::from("email");
// Vault text shaped as an OAuth token object. Loading never takes it as a password, and a password
// change never overwrites or drops it.
constexpr const char* kTokens = R"({"access_token":"tok","refresh_token":"r"})";

mail::StoredConfig settings(std::string email, AccountAuth auth = AccountAuth::Password,
                            std::string password = "") {
  mail::StoredConfig c;
  // The display name is built from email before email is moved into the config; swapping these two
  // lines would build it from a moved-from string.
  c.display_name = "Name of " + email;
  c.email = std::move(email);
  c.imap_host = "imap.example.org";
  c.smtp_host = "smtp.example.org";
  c.auth = auth;
  c.password = std::move(password);
  return c;
}

AccountEntry entry(std::string id, mail::StoredConfig config) {
  AccountEntry e;
  e.id = std::move(id);
  e.config = std::move(config);
  return e;
}

// A configuration root with an identity store the test fills, read back after the call.
class Root {
 public:
  // dir_ is declared before env_, so the directory exists before the variable points at it, and
  // the variable is restored before the directory goes.
  Root() : env_("ZELK_CONFIG_ROOT", dir_.path().c_str()) {}
  const fs::path& path() const { return dir_.path(); }

  // Each call reloads the store from disk, so records added by earlier calls remain. The value may
  // be any JSON, including null, to make a record that does not load, and type selects the account
  // type. ASSERT_TRUE returns from this helper on a failed save.
  void add_record(const std::string& id, base::json::Value value, std::uint8_t colour = 0,
                  const char* type = "email") {
    auto store = AccountStore::load_in(path());
    auto record = mail::new_account_record(id, zelk_identity::AccountTypeId::from(type));
    record.value = std::move(value);
    record.colour = colour;
    store.upsert(std::move(record));
    ASSERT_TRUE(store.save_in(path()));
  }
  void add_account(const mail::StoredConfig& config, bool collapsed = false,
                   std::uint8_t colour = 0) {
    // The record is keyed by the address, and its value is the serialized settings with the
    // collapsed flag; colour goes on the record itself.
    add_record(config.email, base::json::write(mail::StoredAccount{config, collapsed}), colour);
  }
  void set_active(const std::string& id) {
    auto store = AccountStore::load_in(path());
    // The store accepts any id here, including one whose record will not load, which LoadAccounts
    // relies on.
    store.set_active(kEmail, AccountId{id});
    ASSERT_TRUE(store.save_in(path()));
  }
  void put_secret(const std::string& key, const std::string& text) {
    auto vault = SecretVault::open_in(path());
    vault.put(key, text);
    ASSERT_TRUE(vault.try_save());
  }

  std::string secret(const std::string& key) const {
    auto s = SecretVault::open_in(path()).get(key);
    return s ? s->text : "<none>";
  }
  std::vector<std::string> record_ids() const {
    std::vector<std::string> out;
    for (const auto& r : AccountStore::load_in(path()).list(kEmail)) out.push_back(r.id.text);
    return out;
  }
  std::optional<std::string> active_id() const {
    auto id = AccountStore::load_in(path()).active_id(kEmail);
    return id ? std::optional(id->text) : std::nullopt;
  }
  zelk_identity::AccountRecord record(const std::string& id) const {
    for (auto& r : AccountStore::load_in(path()).list(kEmail)) {
      if (r.id.text == id) return r;
    }
    // A missing id records a failure and returns an empty record, so the caller's checks still run
    // and fail on empty fields.
    ADD_FAILURE() << "no record " << id;
    return {};
  }

 private:
  test_support::TempDir dir_;
  test_support::ScopedEnv env_;
};

std::vector<std::string> ids(const AccountList& list) {
  std::vector<std::string> out;
  for (const auto& e : list.entries) out.push_back(e.id);
  return out;
}

// Of four records, b@x holds null and chat-1 is of another type, so only a@x and c@x load. The
// active id names b@x, which did not load, so the index falls to 0. The record colour 7 becomes
// avatar seed 7.
TEST(LoadAccounts, SkipsUnreadableRecordsAndFillsPasswords) {
  Root root;
  root.add_account(settings("a@x"), /*collapsed=*/true, /*colour=*/7);
  root.add_record("b@x", nullptr);
  root.add_account(settings("c@x", AccountAuth::OAuth));
  root.add_record("chat-1", base::json::write(mail::StoredAccount{settings("chat-1")}), 0, "chat");
  root.set_active("b@x");
  root.put_secret("a@x", "pw-a");
  root.put_secret("c@x", kTokens);

  const AccountList list = mail::load_accounts();
  EXPECT_EQ(ids(list), (std::vector<std::string>{"a@x", "c@x"}));
  EXPECT_EQ(list.active_index, 0u) << "the active id names a record that did not load";
  EXPECT_EQ(list.entries[0].config.password, "pw-a");
  EXPECT_TRUE(list.entries[0].collapsed);
  EXPECT_EQ(list.entries[0].avatar_seed, 7);
  EXPECT_EQ(list.entries[1].config.password, "") << "an OAuth account's vault entry is its tokens";
  EXPECT_EQ(list.entries[1].config.auth, AccountAuth::OAuth);
}

// a@x is a password account whose vault entry holds tokens, so its password stays empty. b@x holds
// a JSON string, which is taken verbatim, quotes included, and b@x stays active at index 1.
TEST(LoadAccounts, NeverTakesTokensForAPassword) {
  Root root;
  root.add_account(settings("a@x"));  // a password account whose entry holds tokens
  root.add_account(settings("b@x"));
  root.set_active("b@x");
  root.put_secret("a@x", kTokens);
  root.put_secret("b@x", R"("not tokens")");
  const AccountList list = mail::load_accounts();
  ASSERT_EQ(list.entries.size(), 2u);
  EXPECT_EQ(list.entries[0].config.password, "");
  EXPECT_EQ(list.entries[1].config.password, R"("not tokens")");
  EXPECT_EQ(list.active_index, 1u);
}

// After a save and a reload, the entries compare equal. The collapsed entry's record carries flags
// 1, and the record's JSON holds no "pw", so the password reaches only the vault.
TEST(PersistAccounts, RoundTripsTheList) {
  Root root;
  AccountList list;
  list.entries.push_back(entry("a@x", settings("a@x", AccountAuth::Password, "pw")));
  list.entries.back().collapsed = true;
  list.entries.back().avatar_seed = 42;
  list.entries.push_back(entry("b@x", settings("b@x", AccountAuth::OAuth)));
  list.active_index = 1;
  ASSERT_TRUE(mail::persist_accounts(mail::NormalApplication{}, list));

  const AccountList loaded = mail::load_accounts();
  EXPECT_EQ(loaded.entries, list.entries);
  EXPECT_EQ(loaded.active_index, 1u);
  const auto record = root.record("a@x");
  EXPECT_EQ(record.display_name, "Name of a@x");
  EXPECT_EQ(record.flags, 1);
  EXPECT_EQ(base::json::dump(record.value).find("pw"), std::string::npos);
}

// The record title falls back from the display name to the address, then to "New account" when
// both are empty. Each row writes to its own fresh root through the explicit-path entry point.
TEST(PersistAccounts, RecordDisplayNameFallsBack) {
  struct Case {
    const char* name;
    std::string display_name;
    std::string email;
    std::string expected;
  };
  const Case cases[] = {
      {"display name", "Work", "w@x", "Work"},
      {"e-mail address", "", "w@x", "w@x"},
      {"neither", "", "", "New account"},
  };
  for (const Case& c : cases) {
    Root root;
    mail::StoredConfig config;
    config.display_name = c.display_name;
    config.email = c.email;
    AccountList list;
    list.entries.push_back(AccountEntry::make(config));
    ASSERT_TRUE(mail::persist_account_change(list, root.path())) << c.name;
    EXPECT_EQ(root.record(list.entries[0].id).display_name, c.expected) << c.name;
  }
}

// OAuth tokens are kept under the address, not under the record id. After removing o@x and
// account-2, the s@x tokens stay because account-3 still uses that address; removing account-3 as
// well takes them.
TEST(PersistAccounts, RemovingAnOAuthAccountTakesItsTokensUnlessTheyAreStillUsed) {
  Root root;
  root.add_account(settings("o@x", AccountAuth::OAuth));
  root.add_record("account-2",
                  base::json::write(mail::StoredAccount{settings("s@x", AccountAuth::OAuth)}));
  root.add_record("account-3",
                  base::json::write(mail::StoredAccount{settings("s@x", AccountAuth::OAuth)}));
  root.put_secret("o@x", kTokens);
  root.put_secret("s@x", kTokens);

  AccountList list = mail::load_accounts();
  list.remove("o@x");
  list.remove("account-2");
  ASSERT_TRUE(mail::persist_accounts(mail::NormalApplication{}, list));
  EXPECT_EQ(root.record_ids(), (std::vector<std::string>{"account-3"}));
  EXPECT_EQ(root.secret("o@x"), "<none>") << "a removed account's sign-in goes with it";
  EXPECT_EQ(root.secret("s@x"), kTokens) << "another account still signs in with these";

  list.remove("account-3");
  ASSERT_TRUE(mail::persist_accounts(mail::NormalApplication{}, list));
  EXPECT_EQ(root.secret("s@x"), "<none>");
}

// Password secrets sit under the record id. Removing account-1 drops the "account-1" entry but
// leaves the tokens under its address g@x; removing o@x drops its password, and p@x keeps its own.
TEST(PersistAccounts, RemovingAPasswordAccountKeepsTokensUnderItsAddress) {
  Root root;
  // A password account keyed by its address, one keyed by a generated id with tokens under its
  // address, and one that stays.
  root.add_account(settings("o@x"));
  root.add_record("account-1",
                  base::json::write(mail::StoredAccount{settings("g@x", AccountAuth::Password)}));
  root.add_account(settings("p@x"));
  root.put_secret("o@x", "pw-o");
  root.put_secret("account-1", "pw-1");
  root.put_secret("g@x", kTokens);
  root.put_secret("p@x", "pw-p");

  AccountList list = mail::load_accounts();
  ASSERT_EQ(ids(list), (std::vector<std::string>{"o@x", "account-1", "p@x"}));
  list.remove("o@x");
  list.remove("account-1");
  ASSERT_TRUE(mail::persist_accounts(mail::NormalApplication{}, list));
  EXPECT_EQ(root.record_ids(), (std::vector<std::string>{"p@x"}));
  EXPECT_EQ(root.secret("o@x"), "<none>");
  EXPECT_EQ(root.secret("g@x"), kTokens);
  EXPECT_EQ(root.secret("account-1"), "<none>");
  EXPECT_EQ(root.secret("p@x"), "pw-p");
}

// Each row starts from one vault entry under u@x and saves a single account. Worked row: an OAuth
// account with typed text "typed" and tokens in the vault still ends with the tokens, because only
// password accounts write or clear a password.
TEST(PersistAccounts, PasswordsFollowTheSignInKind) {
  struct Case {
    const char* name;
    AccountAuth auth;
    std::string password;
    std::string vault_before;
    std::string vault_after;
  };
  const Case cases[] = {
      {"password account stores its password", AccountAuth::Password, "new", "old", "new"},
      {"password account whose password was cleared loses it", AccountAuth::Password, "", "old",
       "<none>"},
      {"a cleared password never removes tokens", AccountAuth::Password, "", kTokens, kTokens},
      {"OAuth account with no password keeps its tokens", AccountAuth::OAuth, "", kTokens, kTokens},
      {"OAuth account never puts a password over its tokens", AccountAuth::OAuth, "typed", kTokens,
       kTokens},
      {"OAuth account leaves any other entry alone", AccountAuth::OAuth, "", "old", "old"},
  };
  for (const Case& c : cases) {
    Root root;
    root.put_secret("u@x", c.vault_before);
    AccountList list;
    list.entries.push_back(entry("u@x", settings("u@x", c.auth, c.password)));
    ASSERT_TRUE(mail::persist_account_change(list, root.path())) << c.name;
    EXPECT_EQ(root.secret("u@x"), c.vault_after) << c.name;
  }
}

// broken@x holds only an address and fails to load, and later@x is written after the load. Neither
// is in the loaded list, so the save keeps both records and their secrets while still renaming
// a@x.
TEST(PersistAccounts, LeavesRecordsItNeverLoaded) {
  Root root;
  root.add_account(settings("a@x"));
  root.add_record("broken@x", base::json::Value::parse(R"({"email":"broken@x"})"));
  root.put_secret("broken@x", "pw-broken");
  root.put_secret("a@x", "pw-a");
  AccountList list = mail::load_accounts();
  ASSERT_EQ(ids(list), (std::vector<std::string>{"a@x"}));
  // Another program adds a record after the load.
  root.add_account(settings("later@x"));
  root.put_secret("later@x", "pw-later");

  list.entries[0].config.display_name = "Renamed";
  ASSERT_TRUE(mail::persist_accounts(mail::NormalApplication{}, list));
  EXPECT_EQ(root.record_ids(), (std::vector<std::string>{"a@x", "broken@x", "later@x"}));
  EXPECT_EQ(root.secret("broken@x"), "pw-broken");
  EXPECT_EQ(root.secret("later@x"), "pw-later");
  EXPECT_EQ(root.record("a@x").display_name, "Renamed");

  // An account saved by this list and removed later does go.
  list.upsert(entry("new@x", settings("new@x", AccountAuth::Password, "pw-new")));
  ASSERT_TRUE(mail::persist_accounts(mail::NormalApplication{}, list));
  list.remove("new@x");
  ASSERT_TRUE(mail::persist_accounts(mail::NormalApplication{}, list));
  EXPECT_EQ(root.record_ids(), (std::vector<std::string>{"a@x", "broken@x", "later@x"}));
  EXPECT_EQ(root.secret("new@x"), "<none>");
}

TEST(PersistAccounts, ActiveChoice) {
  Root root;
  AccountList list;
  list.entries.push_back(entry("a@x", settings("a@x")));
  list.entries.push_back(entry("b@x", settings("b@x")));
  list.active_index = 1;
  ASSERT_TRUE(mail::persist_accounts(mail::NormalApplication{}, list));
  EXPECT_EQ(root.active_id(), "b@x");
  // A past-the-end index names no entry, so the store keeps b@x as active. Emptying the list then
  // clears both the records and the active id.
  list.active_index = 9;  // past the end: the store keeps its choice
  ASSERT_TRUE(mail::persist_accounts(mail::NormalApplication{}, list));
  EXPECT_EQ(root.active_id(), "b@x");
  list.remove("a@x");
  list.remove("b@x");
  ASSERT_TRUE(mail::persist_accounts(mail::NormalApplication{}, list));
  EXPECT_TRUE(root.record_ids().empty());
  EXPECT_EQ(root.active_id(), std::nullopt);
}

// Each row breaks one file before a save that would both add b@x and remove a@x. The error must
// name the cause, and both files must match their earlier bytes exactly.
TEST(PersistAccounts, AFailedSaveLeavesTheFilesAlone) {
  struct Case {
    const char* name;
    std::function<void(const Root&)> break_it;
    const char* error_part;
  };
  const Case cases[] = {
      {"vault cannot be locked",
       [](const Root& r) {
         // Replacing the lock file with a directory of the same name makes taking the vault lock
         // fail.
         fs::remove(r.path() / ".secrets.lock");
         fs::create_directory(r.path() / ".secrets.lock");
       },
       ".secrets.lock"},
      {"vault readable by others",
       [](const Root& r) {
         // A vault that the group can read is refused, so nothing is written.
         fs::permissions(r.path() / "secrets.json", fs::perms::group_read, fs::perm_options::add);
       },
       "can be read by group or others"},
      {"store file corrupt",
       [](const Root& r) { std::ofstream(r.path() / "accounts.json", std::ios::app) << "]"; },
       "not a readable account store"},
  };
  for (const Case& c : cases) {
    Root root;
    root.add_account(settings("a@x"));
    root.put_secret("a@x", "pw-a");
    c.break_it(root);
    const auto store_before = base::read_file(root.path() / "accounts.json");
    const auto vault_before = base::read_file(root.path() / "secrets.json");

    AccountList list;
    // Marking a@x as stored makes the save remove it as well as add b@x, so both files would
    // change if the save went through.
    list.stored_ids.insert("a@x");
    list.entries.push_back(entry("b@x", settings("b@x", AccountAuth::Password, "pw-b")));
    auto saved = mail::persist_account_change(list, root.path());
    ASSERT_FALSE(saved) << c.name;
    EXPECT_NE(saved.error().find(c.error_part), std::string::npos)
        << c.name << ": " << saved.error();
    EXPECT_EQ(base::read_file(root.path() / "accounts.json"), store_before) << c.name;
    EXPECT_EQ(base::read_file(root.path() / "secrets.json"), vault_before) << c.name;
    // A failed save leaves the in-memory list as it was.
    EXPECT_EQ(list.entries.size(), 1u) << "the list keeps its change";
  }
}

// The vault cannot be read at load, so the password comes back empty. Once the permissions are
// fixed, saving must not take that empty password as a cleared one; this differs from the
// cleared-password row of PasswordsFollowTheSignInKind, where "old" is removed.
TEST(PersistAccounts, PasswordsUnreadAtLoadAreNotRemoved) {
  Root root;
  root.add_account(settings("a@x"));
  root.put_secret("a@x", "pw-a");
  fs::permissions(root.path() / "secrets.json", fs::perms::others_read, fs::perm_options::add);
  AccountList list = mail::load_accounts();
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.entries[0].config.password, "");
  fs::permissions(root.path() / "secrets.json", fs::perms::others_read, fs::perm_options::remove);
  ASSERT_TRUE(mail::persist_accounts(mail::NormalApplication{}, list));
  EXPECT_EQ(root.secret("a@x"), "pw-a");
}

// A sample run with a directory writes there and never to the root. A sample run with no directory
// writes nothing, and the root stays empty.
TEST(PersistAccounts, WhereItWrites) {
  AccountList list;
  list.entries.push_back(entry("a@x", settings("a@x", AccountAuth::Password, "pw")));
  {
    Root root;
    test_support::TempDir sample;
    ASSERT_TRUE(mail::persist_accounts(mail::SampleMode{sample.path()}, list));
    EXPECT_TRUE(fs::exists(sample / "accounts.json"));
    EXPECT_FALSE(fs::exists(root.path() / "accounts.json")) << "a scene never writes the root";
    ASSERT_TRUE(mail::persist_accounts(mail::SampleMode{std::nullopt}, list));
    EXPECT_TRUE(fs::is_empty(root.path()));
  }
  // With these three variables given no value, a normal save finds no root and reports success
  // without writing anything.
  test_support::ScopedEnv zelk("ZELK_CONFIG_ROOT", nullptr);
  test_support::ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  test_support::ScopedEnv home("HOME", nullptr);
  EXPECT_TRUE(mail::persist_accounts(mail::NormalApplication{}, list)) << "no root: nothing";
}

}  // namespace
