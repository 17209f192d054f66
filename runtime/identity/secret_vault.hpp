#pragma once
// The desktop's secret vault: texts kept under keys in one owner-only file under the
// configuration root ("secrets.json", mode 0600). A file that group or others can read is
// refused and never read.
//
// Each thread opens its own handle. A handle remembers the changes made through it; `try_save`
// applies only those onto the file as it is at that moment, under an exclusive lock, so a save
// never erases what another handle stored meanwhile. A file that exists but cannot be read or
// parsed is never written over.
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zelk_identity {

struct Secret {
  std::string text;
  std::optional<std::string> note;  // a second text some writers keep; callers ignore it

  bool operator==(const Secret&) const = default;
};

class SecretVault {
 public:
  // The vault under config_root(), or an empty one that cannot be saved when there is none.
  // Never fails: a file that cannot be read opens empty and `load_error` says why.
  static SecretVault open();
  static SecretVault open_in(const std::filesystem::path& root);

  SecretVault(SecretVault&&) = default;
  SecretVault& operator=(SecretVault&&) = default;
  SecretVault(const SecretVault&) = delete;
  SecretVault& operator=(const SecretVault&) = delete;

  std::optional<Secret> get(std::string_view key) const;
  void put(std::string_view key, std::string text);
  void remove(std::string_view key);

  // Writes this handle's changes (atomically: temporary file, fsync, rename). On success the
  // handle also sees what other handles saved.
  std::expected<void, std::string> try_save();

  const std::optional<std::string>& load_error() const { return load_error_; }

  static constexpr std::string_view kFileName = "secrets.json";

 private:
  explicit SecretVault(std::optional<std::filesystem::path> root);

  std::optional<std::filesystem::path> root_;
  std::map<std::string, Secret, std::less<>> entries_;                 // as last read or saved
  std::map<std::string, std::optional<Secret>, std::less<>> changes_;  // none: removed
  std::optional<std::string> load_error_;
};

}  // namespace zelk_identity
