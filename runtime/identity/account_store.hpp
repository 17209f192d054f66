#pragma once
// The desktop's account records: typed records with a JSON value each, and one active record per
// type, kept in "accounts.json" under the configuration root. Callers open a store, change it and
// save it in one go; a store whose file existed but could not be read refuses to be saved, so a
// bad file is never replaced by an empty one.
//
// Like the secret vault, a store remembers the changes made through it, and a save applies only
// those onto the file as it is at that moment, under an exclusive lock, so two processes saving
// at once keep each other's records.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.hpp"

namespace zelk_identity {

struct AccountTypeId {
  std::string text;
  static AccountTypeId from(std::string_view text) { return AccountTypeId{std::string(text)}; }
  auto operator<=>(const AccountTypeId&) const = default;
};

struct AccountId {
  std::string text;
  auto operator<=>(const AccountId&) const = default;
};

struct AccountRecord {
  AccountId id;
  AccountTypeId type;
  std::string display_name;
  std::optional<std::string> detail;  // a second, optional text
  base::json::Value value;            // the owner's settings; null when none
  std::uint8_t flags = 1;             // the first flag byte; a new record has 1
  std::uint8_t colour = 0;            // the colour byte, carried for the owner

  bool operator==(const AccountRecord&) const = default;
};

class AccountStore {
 public:
  // The store under config_root() (empty and unsaved when there is none), or under `root`.
  // Never fails: a file that cannot be read opens empty and `load_error` says why.
  static AccountStore load();
  static AccountStore load_in(const std::filesystem::path& root);

  // The records of one type, in store order.
  std::vector<AccountRecord> list(const AccountTypeId& type) const;
  std::optional<AccountId> active_id(const AccountTypeId& type) const;

  // Replaces the record with the same id in place, or appends it.
  void upsert(AccountRecord record);
  // Removes the record with this id; an active choice naming it is dropped.
  void remove(const AccountId& id);
  void set_active(const AccountTypeId& type, const AccountId& id);

  // Applies this store's changes onto the file under `root` as it is now and writes it atomically
  // (temporary file, fsync, rename); on success the store also holds what others saved.
  std::expected<void, std::string> save_in(const std::filesystem::path& root);

  const std::optional<std::string>& load_error() const { return load_error_; }

  static constexpr std::string_view kFileName = "accounts.json";

 private:
  struct Upserted {
    AccountRecord record;
  };
  struct Removed {
    AccountId id;
  };
  struct MadeActive {
    AccountTypeId type;
    AccountId id;
  };
  using Change = std::variant<Upserted, Removed, MadeActive>;

  AccountStore() = default;
  void read_from(const std::filesystem::path& root);
  void apply(const Change& change);

  std::vector<Change> changes_;  // made through this store since it was loaded or saved
  std::vector<AccountRecord> records_;
  std::map<std::string, std::string, std::less<>> active_;  // type text -> id text
  std::optional<std::string> load_error_;
};

}  // namespace zelk_identity
