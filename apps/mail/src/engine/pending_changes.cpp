/*
 * Keeps the per-account list of flag, move and purge changes that wait for a server, guarded by
 * one mutex and read from an optional JSON file on first use. pending_change_of and command_of
 * convert between engine commands and stored changes. The codec writes only the account, kind,
 * message fields, target and unanswered, so request and queued never survive a restart. add,
 * add_queued, both drops and mark_unanswered load, edit the vector, then save; take changes only
 * the in-memory queued flag and writes nothing. save keeps its failure in unwritten_ for written()
 * to report.
 */
#include "engine/pending_changes.hpp"

#include <algorithm>
#include <iterator>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/json.hpp"
#include "base/log.hpp"

namespace mail::engine {
namespace {

// Far above any real backlog; a larger file is not ours to read.
constexpr std::size_t kMaxFileBytes = std::size_t{4} << 20;

// Only the three kinds that can wait have a key; any other gives none, which the writer turns into
// an empty string.
std::optional<std::string_view> kind_key(CommandKind kind) {
  switch (kind) {
    case CommandKind::SetFlags:
      return "set_flags";
    case CommandKind::Move:
      return "move";
    case CommandKind::Purge:
      return "purge";
    default:
      return std::nullopt;
  }
}

// Inverts kind_key by trying each of the three kinds, so the two mappings cannot disagree; an
// unknown or empty key gives none.
std::optional<CommandKind> parse_kind(std::string_view key) {
  for (CommandKind kind : {CommandKind::SetFlags, CommandKind::Move, CommandKind::Purge}) {
    if (kind_key(kind) == key) return kind;
  }
  return std::nullopt;
}

// A missing field passes the Fields error through; a key that names no folder role reports
// "<name>: unknown folder".
std::expected<FolderRole, std::string> read_role(const base::json::Fields& fields,
                                                 std::string_view name) {
  auto key = fields.required<std::string>(name);
  if (!key) return std::unexpected(key.error());
  const auto role = parse_folder_role(*key);
  if (!role) return std::unexpected(std::string(name) + ": unknown folder");
  return *role;
}

}  // namespace

}  // namespace mail::engine

template <>
struct base::json::Codec<mail::engine::PendingChange> {
  static Value write(const mail::engine::PendingChange& c) {
    ObjectWriter out;
    // A change without a Message-ID is written with an empty string; reading it back gives a set
    // optional holding "", not none.
    out.field("account", c.account)
        .field("command", std::string(mail::engine::kind_key(c.kind).value_or("")))
        .field("message_id", c.message.message_id.value_or(""))
        .field("folder", std::string(mail::folder_key(c.message.folder)))
        .field("read", c.message.read)
        .field("starred", c.message.starred)
        .field("target", std::string(mail::folder_key(c.target)));
    // Only when set, so that a list without such a change reads as it always did.
    if (c.unanswered) out.field("unanswered", true);
    return out.done();
  }
  static std::expected<mail::engine::PendingChange, std::string> read(const Value& v) {
    // unanswered is the only field that may be absent: it defaults to false, matching the writer
    // that leaves it out when false.
    auto f = Fields::open(v, {"account", "command", "message_id", "folder", "read", "starred",
                              "target", "unanswered"});
    if (!f) return std::unexpected(f.error());
    mail::engine::PendingChange c;
    std::string command;
    std::string message_id;
    std::string error;
    // The chain stops at the first field that fails, leaving only that field's message in error.
    if (!take(f->required<std::string>("account"), c.account, error) ||
        !take(f->required<std::string>("command"), command, error) ||
        !take(f->required<std::string>("message_id"), message_id, error) ||
        !take(mail::engine::read_role(*f, "folder"), c.message.folder, error) ||
        !take(f->required<bool>("read"), c.message.read, error) ||
        !take(f->required<bool>("starred"), c.message.starred, error) ||
        !take(mail::engine::read_role(*f, "target"), c.target, error) ||
        !take(f->or_default<bool>("unanswered", false), c.unanswered, error)) {
      return std::unexpected(error);
    }
    // The command key is checked only after every field has been read.
    const auto kind = mail::engine::parse_kind(command);
    if (!kind) return std::unexpected("command: unknown kind");
    c.kind = *kind;
    c.message.message_id = std::move(message_id);
    return c;
  }
};

namespace mail::engine {

// Only the message's four stored fields are copied. SetFlags and Purge have no target and get
// Inbox; unanswered and queued start false, and request is the command's.
std::optional<PendingChange> pending_change_of(const EngineCommand& command) {
  const auto kept = [&](const StoredConfig& account, CommandKind kind, const MailMessage& message,
                        FolderRole target) {
    PendingChange change{account.email, kind, {}, target, false, command.request(), false};
    change.message.message_id = message.message_id;
    change.message.folder = message.folder;
    change.message.read = message.read;
    change.message.starred = message.starred;
    return change;
  };
  if (const auto* c = std::get_if<EngineCommand::SetFlags>(&command.value))
    return kept(c->account, CommandKind::SetFlags, c->message, FolderRole::Inbox);
  if (const auto* c = std::get_if<EngineCommand::Move>(&command.value))
    return kept(c->account, CommandKind::Move, c->message, c->target);
  if (const auto* c = std::get_if<EngineCommand::Purge>(&command.value))
    return kept(c->account, CommandKind::Purge, c->message, FolderRole::Inbox);
  return std::nullopt;
}

// The default covers SetFlags; pending_change_of makes no other kind than these three.
EngineCommand command_of(const PendingChange& change, const StoredConfig& account) {
  switch (change.kind) {
    case CommandKind::Move:
      return EngineCommand::move_to(account, change.message, change.target);
    case CommandKind::Purge:
      return EngineCommand::purge(account, change.message);
    default:
      return EngineCommand::set_flags(account, change.message);
  }
}

std::optional<PendingChange> PendingChanges::first(std::string_view account) {
  std::lock_guard lock(mutex_);
  load();
  // Changes are only ever appended, so the first match is the account's oldest.
  const auto it = std::ranges::find(changes_, account, &PendingChange::account);
  if (it == changes_.end()) return std::nullopt;
  return *it;
}

std::expected<void, std::string> PendingChanges::add(PendingChange change) {
  std::lock_guard lock(mutex_);
  load();
  // A change set aside directly is not tied to a command still in the queue, so its own run cannot
  // claim it.
  change.queued = false;
  changes_.push_back(std::move(change));
  return save();
}

std::expected<void, std::string> PendingChanges::add_queued(std::vector<PendingChange> changes) {
  std::lock_guard lock(mutex_);
  load();
  // An empty batch returns after loading but before save, so the file is not rewritten.
  if (changes.empty()) return {};
  for (PendingChange& change : changes) {
    change.queued = true;
    changes_.push_back(std::move(change));
  }
  return save();
}

std::expected<void, std::string> PendingChanges::drop_first(std::string_view account) {
  std::lock_guard lock(mutex_);
  load();
  const auto it = std::ranges::find(changes_, account, &PendingChange::account);
  // An account with nothing waiting is success without a write.
  if (it == changes_.end()) return {};
  changes_.erase(it);
  return save();
}

std::expected<void, std::string> PendingChanges::drop(const base::Uuid& request) {
  // Changes read from the file have no request: none of them is meant.
  if (request.is_nil()) return {};
  std::lock_guard lock(mutex_);
  load();
  const auto it = std::ranges::find(changes_, request, &PendingChange::request);
  if (it == changes_.end()) return {};
  changes_.erase(it);
  return save();
}

std::expected<void, std::string> PendingChanges::mark_unanswered(std::string_view account,
                                                                 const base::Uuid& request) {
  std::lock_guard lock(mutex_);
  load();
  // Changes read from the file have no request: the walk only ever tries the account's oldest.
  const auto it = request.is_nil() ? std::ranges::find(changes_, account, &PendingChange::account)
                                   : std::ranges::find(changes_, request, &PendingChange::request);
  // A change not found or already marked needs no write.
  if (it == changes_.end() || it->unanswered) return {};
  it->unanswered = true;
  return save();
}

bool PendingChanges::take(const base::Uuid& request) {
  std::lock_guard lock(mutex_);
  load();
  const auto it = std::ranges::find(changes_, request, &PendingChange::request);
  // Only a change still marked queued counts, so a second take of the same request gives false.
  if (it == changes_.end() || !it->queued) return false;
  it->queued = false;
  return true;
}

std::expected<void, std::string> PendingChanges::written() const {
  std::lock_guard lock(mutex_);
  if (unwritten_) return std::unexpected(*unwritten_);
  return {};
}

void PendingChanges::load() {
  // Set before reading, so a read that fails is not tried again; the list then starts empty.
  if (loaded_) return;
  loaded_ = true;
  if (!file_) return;
  auto text = base::read_file(*file_, kMaxFileBytes);
  if (!text) {
    // A missing file is the usual empty start and is not logged.
    if (text.error() != "not found") {
      base::log::warn("mail::engine", "mail: could not read the changes waiting for a server",
                      {{"error", text.error()}});
    }
    return;
  }
  auto list = base::json::from_text<std::vector<PendingChange>>(*text);
  if (list) {
    changes_ = std::move(*list);
    return;
  }
  // The next write would replace it: keep it beside, where it can still be looked at.
  std::error_code moved;
  // The error_code overload keeps a failed rename from throwing; the warning is logged either way.
  std::filesystem::rename(*file_, file_->string() + ".unreadable", moved);
  base::log::warn("mail::engine", "mail: set aside an unreadable list of waiting changes",
                  {{"error", list.error()}});
}

std::expected<void, std::string> PendingChanges::save() {
  if (!file_) return {};
  std::expected<void, std::string> saved;
  // An empty list removes the file instead of writing an empty array; removing a file that is not
  // there leaves the error code clear.
  if (changes_.empty()) {
    std::error_code removed;
    std::filesystem::remove(*file_, removed);
    if (removed) saved = std::unexpected(removed.message());
  } else {
    saved = base::write_file_atomically(*file_, base::json::to_text(changes_),
                                        base::FileMode::owner_only);
  }
  // Overwritten on every save, so written() reports only the latest attempt.
  unwritten_ = saved ? std::nullopt : std::optional<std::string>(saved.error());
  return saved;
}

}  // namespace mail::engine
