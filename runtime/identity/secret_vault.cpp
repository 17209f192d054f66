/*
 * Keeps secrets in one JSON file; each handle stages puts and removals in memory until try_save.
 * The constructor reads the file once into entries_, and get looks at the staged changes before
 * entries_. try_save locks, reads the file again, replays the staged changes onto it and writes it
 * atomically with owner-only mode. Only then does the handle adopt the result, so a failure at any
 * step leaves its changes pending for another try.
 */
#include "identity/secret_vault.hpp"

#include <utility>

#include "base/atomic_file.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "identity/config_root.hpp"
#include "identity/file_access.hpp"

namespace zelk_identity {
namespace {

using Entries = std::map<std::string, Secret, std::less<>>;

constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;
constexpr std::string_view kLockName = ".secrets.lock";

// {"version":1,"entries":{"key":{"text":"...","note":null},...}}
std::expected<Entries, std::string> parse_entries(std::string_view text) {
  auto parsed = base::json::parse(text);
  // The parser's message may quote the text it stopped at, which could be part of a secret.
  if (!parsed) return std::unexpected(std::string("it is not valid JSON"));
  const base::json::Value& root = *parsed;
  if (!root.is_object() || !root.contains("entries") || !root["entries"].is_object()) {
    return std::unexpected(std::string("expected an object with `entries`"));
  }
  Entries out;
  for (const auto& [key, item] : root["entries"].items()) {
    auto secret = base::json::Fields::open(item, {"text", "note"});
    // One bad entry fails the whole parse, with its key in the message, so a partly readable vault
    // is never saved back with entries dropped.
    if (!secret) return std::unexpected("`" + key + "`: " + secret.error());
    auto text_value = secret->required<std::string>("text");
    if (!text_value) return std::unexpected("`" + key + "`: " + text_value.error());
    auto note = secret->or_default<std::optional<std::string>>("note", std::nullopt);
    if (!note) return std::unexpected("`" + key + "`: " + note.error());
    out.emplace(key, Secret{std::move(*text_value), std::move(*note)});
  }
  return out;
}

std::string serialize(const Entries& entries) {
  base::json::Value items = base::json::Value::object();
  for (const auto& [key, secret] : entries) {
    items[key] =
        base::json::ObjectWriter().field("text", secret.text).field("note", secret.note).done();
  }
  base::json::Value file = base::json::Value::object();
  file["version"] = 1;
  file["entries"] = std::move(items);
  return base::json::dump(file);
}

// The entries of the file under `root`; an absent file has none.
std::expected<Entries, std::string> read_entries(const std::filesystem::path& root) {
  const auto path = root / SecretVault::kFileName;
  auto bytes = detail::read_private_file(path, kMaxFileBytes, detail::Privacy::owner_only);
  if (!bytes) return std::unexpected(bytes.error());
  // An absent file reads as an empty vault, so the first save creates the file.
  if (!*bytes) return Entries{};
  auto entries = parse_entries(**bytes);
  if (!entries)
    return std::unexpected(path.string() + " is not a readable vault: " + entries.error());
  return entries;
}

}  // namespace

SecretVault::SecretVault(std::optional<std::filesystem::path> root) : root_(std::move(root)) {
  // Without a root there is nothing to read: the vault opens empty, and a save with changes fails.
  if (!root_) return;
  // Crash leftovers go as soon as nobody is saving; when someone is, their save removes them.
  if (auto lock = detail::ExclusiveLock::acquire(*root_ / kLockName, std::chrono::milliseconds(0));
      lock)
    base::remove_stale_temporaries(*root_ / kFileName);
  auto entries = read_entries(*root_);
  if (entries) {
    entries_ = std::move(*entries);
  } else {
    // load_error_ is only reported and does not itself block a save: try_save reads the file again
    // and fails there while the file is still bad.
    load_error_ = entries.error();
    base::log::warn("zelk_identity", "could not open the secret vault", {{"error", *load_error_}});
  }
}

SecretVault SecretVault::open() {
  return SecretVault(config_root());
}

SecretVault SecretVault::open_in(const std::filesystem::path& root) {
  return SecretVault(root);
}

std::optional<Secret> SecretVault::get(std::string_view key) const {
  // A staged removal is an empty optional, so returning it hides an entry still held in entries_.
  if (auto change = changes_.find(key); change != changes_.end()) return change->second;
  if (auto entry = entries_.find(key); entry != entries_.end()) return entry->second;
  return std::nullopt;
}

void SecretVault::put(std::string_view key, std::string text) {
  // A put carries no note, so saving it replaces a stored note with null.
  changes_.insert_or_assign(std::string(key), Secret{std::move(text), std::nullopt});
}

void SecretVault::remove(std::string_view key) {
  changes_.insert_or_assign(std::string(key), std::nullopt);
}

std::expected<void, std::string> SecretVault::try_save() {
  // With nothing staged, no root, lock or readable file is needed.
  if (changes_.empty()) return {};
  if (!root_) return std::unexpected(std::string("no configuration directory to keep secrets in"));
  if (auto dir = detail::ensure_directory(*root_); !dir) return std::unexpected(dir.error());
  auto lock = detail::ExclusiveLock::acquire(*root_ / kLockName);
  if (!lock) return std::unexpected(lock.error());
  // Under the lock no save is running: a temporary beside the file is a crash's, and may still
  // hold secrets removed since.
  base::remove_stale_temporaries(*root_ / kFileName);
  // What other handles saved since this one was opened stays; only our own changes go on top.
  auto current = read_entries(*root_);
  // A file that cannot be read or parsed now is left as it is, and the changes stay staged.
  if (!current) return std::unexpected("refusing to save secrets: " + current.error());
  // changes_ holds one change per key, so only the last put or remove of each key is applied.
  // Example: put then remove of "a" saves "a" as absent.
  for (const auto& [key, change] : changes_) {
    if (change) {
      current->insert_or_assign(key, *change);
    } else {
      current->erase(key);
    }
  }
  auto written = base::write_file_atomically(*root_ / kFileName, serialize(*current),
                                             base::FileMode::owner_only);
  if (!written) return std::unexpected(written.error());
  // entries_ now includes what other handles saved, and clearing changes_ makes get read those
  // values.
  entries_ = std::move(*current);
  changes_.clear();
  load_error_.reset();
  return {};
}

}  // namespace zelk_identity
