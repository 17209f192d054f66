/*
 * Keeps account records and, for each account type, the id of its active account, stored as one
 * JSON file under a config root. Loading reads that file once, and upsert, remove and set_active
 * each log a Change and apply it to the in-memory copy at once. Saving takes an exclusive lock,
 * rereads the file, replays the logged changes over what it finds and writes the result
 * atomically, so edits other stores saved since loading survive. A store whose file failed to load
 * refuses to save.
 */
#include "identity/account_store.hpp"

#include <algorithm>
#include <utility>

#include "base/atomic_file.hpp"
#include "base/log.hpp"
#include "identity/config_root.hpp"
#include "identity/file_access.hpp"

// Writes id and type as their text and stores value as given. Reading requires id and type, and
// defaults display_name to empty, detail to absent, flags to 1 and colour to 0.
template <>
struct base::json::Codec<zelk_identity::AccountRecord> {
  static Value write(const zelk_identity::AccountRecord& r) {
    Value out = ObjectWriter()
                    .field("id", r.id.text)
                    .field("type", r.type.text)
                    .field("display_name", r.display_name)
                    .field("detail", r.detail)
                    .done();
    out["value"] = r.value;
    out["flags"] = r.flags;
    out["colour"] = r.colour;
    return out;
  }

  static std::expected<zelk_identity::AccountRecord, std::string> read(const Value& v) {
    auto f = Fields::open(v, {"id", "type", "display_name", "detail", "value", "flags", "colour"});
    if (!f) return std::unexpected(f.error());
    zelk_identity::AccountRecord r;
    auto id = f->required<std::string>("id");
    if (!id) return std::unexpected(id.error());
    r.id.text = std::move(*id);
    auto type = f->required<std::string>("type");
    if (!type) return std::unexpected(type.error());
    r.type.text = std::move(*type);
    auto display_name = f->or_default<std::string>("display_name", "");
    if (!display_name) return std::unexpected(display_name.error());
    r.display_name = std::move(*display_name);
    auto detail = f->or_default<std::optional<std::string>>("detail", std::nullopt);
    if (!detail) return std::unexpected(detail.error());
    r.detail = std::move(*detail);
    auto flags = f->or_default<std::uint8_t>("flags", 1);
    if (!flags) return std::unexpected(flags.error());
    r.flags = *flags;
    auto colour = f->or_default<std::uint8_t>("colour", 0);
    if (!colour) return std::unexpected(colour.error());
    r.colour = *colour;
    // The value is copied as any JSON value, with no type check, and stays default when the key is
    // absent.
    if (auto it = v.find("value"); it != v.end()) r.value = *it;
    return r;
  }
};

namespace zelk_identity {
namespace {

// The size limit handed to read_private_file when loading.
constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;
constexpr std::string_view kLockName = ".accounts.lock";

}  // namespace

AccountStore AccountStore::load() {
  if (auto root = config_root()) return load_in(*root);
  return AccountStore();
}

AccountStore AccountStore::load_in(const std::filesystem::path& root) {
  // Crash leftovers go as soon as nobody is saving; when someone is, their save removes them.
  std::error_code ec;
  if (std::filesystem::is_directory(root, ec)) {
    // A zero wait means that if another process holds the lock, cleanup is skipped rather than
    // waited for.
    if (auto lock = detail::ExclusiveLock::acquire(root / kLockName, std::chrono::milliseconds(0));
        lock)
      base::remove_stale_temporaries(root / kFileName);
  }
  AccountStore store;
  store.read_from(root);
  return store;
}

// {"version":1,"records":[...],"active":{"type":"id",...}}
void AccountStore::read_from(const std::filesystem::path& root) {
  const auto path = root / kFileName;
  // Clearing both containers means a half-read file leaves nothing behind, and the load_error_ set
  // here is what makes save_in refuse later.
  const auto fail = [&](const std::string& why) {
    records_.clear();
    active_.clear();
    load_error_ = path.string() + " is not a readable account store: " + why;
    base::log::warn("zelk_identity", "could not load the account store", {{"error", *load_error_}});
  };
  auto bytes = detail::read_private_file(path, kMaxFileBytes, detail::Privacy::any);
  if (!bytes) return fail(bytes.error());
  // An empty result with no error leaves the store empty and without a load error, so a later save
  // can create the file.
  if (!*bytes) return;
  auto parsed = base::json::parse(**bytes);
  if (!parsed) return fail(parsed.error());
  auto f = base::json::Fields::open(*parsed, {"records", "active"});
  if (!f) return fail(f.error());
  auto records = f->required<std::vector<AccountRecord>>("records");
  if (!records) return fail(records.error());
  // An absent `active` counts as an empty object.
  const base::json::Value active = parsed->value("active", base::json::Value::object());
  if (!active.is_object()) return fail("`active`: expected an object");
  for (const auto& [type, id] : active.items()) {
    if (!id.is_string()) return fail("`active`: expected string values");
    active_.emplace(type, id.get<std::string>());
  }
  for (AccountRecord& r : *records) {
    // A linear scan per record. For records a, b, a the third one fails, and fail then empties the
    // whole store, including the active entries already read.
    const bool seen = std::ranges::any_of(records_, [&](const auto& e) { return e.id == r.id; });
    if (seen) return fail("record `" + r.id.text + "` appears twice");
    records_.push_back(std::move(r));
  }
}

std::vector<AccountRecord> AccountStore::list(const AccountTypeId& type) const {
  std::vector<AccountRecord> out;
  for (const AccountRecord& r : records_) {
    if (r.type == type) out.push_back(r);
  }
  return out;
}

std::optional<AccountId> AccountStore::active_id(const AccountTypeId& type) const {
  auto it = active_.find(type.text);
  if (it == active_.end()) return std::nullopt;
  return AccountId{it->second};
}

// An upsert replaces a record with the same id in place, keeping its position, or appends it. A
// removal drops the record and every active entry of any type naming that id. Making an account
// active overwrites the type's entry without checking that the id exists.
void AccountStore::apply(const Change& change) {
  if (const auto* upserted = std::get_if<Upserted>(&change)) {
    const AccountRecord& record = upserted->record;
    auto it = std::ranges::find_if(records_, [&](const auto& r) { return r.id == record.id; });
    if (it != records_.end()) {
      *it = record;
    } else {
      records_.push_back(record);
    }
  } else if (const auto* removed = std::get_if<Removed>(&change)) {
    std::erase_if(records_, [&](const auto& r) { return r.id == removed->id; });
    std::erase_if(active_, [&](const auto& entry) { return entry.second == removed->id.text; });
  } else {
    const auto& made_active = std::get<MadeActive>(change);
    active_.insert_or_assign(made_active.type.text, made_active.id.text);
  }
}

// Each change is kept in changes_ so save_in can replay it over the file's newer contents.
void AccountStore::upsert(AccountRecord record) {
  changes_.push_back(Upserted{std::move(record)});
  apply(changes_.back());
}

void AccountStore::remove(const AccountId& id) {
  changes_.push_back(Removed{id});
  apply(changes_.back());
}

void AccountStore::set_active(const AccountTypeId& type, const AccountId& id) {
  changes_.push_back(MadeActive{type, id});
  apply(changes_.back());
}

std::expected<void, std::string> AccountStore::save_in(const std::filesystem::path& root) {
  if (load_error_) {
    return std::unexpected("refusing to save the account store over a file that failed to load (" +
                           *load_error_ + ")");
  }
  if (auto dir = detail::ensure_directory(root); !dir) return std::unexpected(dir.error());
  auto lock = detail::ExclusiveLock::acquire(root / kLockName);
  if (!lock) return std::unexpected(lock.error());
  // Under the lock no save is running, so any temporary left beside the file is a crash's.
  base::remove_stale_temporaries(root / kFileName);
  // What other stores saved since this one was loaded stays; only our own changes go on top.
  AccountStore current;
  // Rereading under the lock means no other save can run between this read and the write below.
  current.read_from(root);
  if (current.load_error_) {
    return std::unexpected("refusing to save the account store over a file that failed to load (" +
                           *current.load_error_ + ")");
  }
  // Changes replay in the order they were made. For example, set_active followed by remove of the
  // same id leaves that type with no active entry.
  for (const Change& change : changes_) current.apply(change);

  base::json::Value active = base::json::Value::object();
  for (const auto& [type, id] : current.active_) active[type] = id;
  base::json::Value file = base::json::Value::object();
  file["version"] = 1;
  file["records"] = base::json::write(current.records_);
  file["active"] = std::move(active);
  auto written = base::write_file_atomically(root / kFileName, base::json::dump(file),
                                             base::FileMode::owner_only);
  if (!written) return written;
  // The merged state is adopted and the log cleared only after the write succeeds. On failure,
  // changes_ is kept, so a later save replays it again.
  records_ = std::move(current.records_);
  active_ = std::move(current.active_);
  changes_.clear();
  return {};
}

}  // namespace zelk_identity
