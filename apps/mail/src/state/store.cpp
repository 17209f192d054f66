#include "state/store.hpp"

#include <algorithm>
#include <atomic>
#include <unordered_set>
#include <utility>

namespace mail {
namespace {

// Shared by every store of the process so that no two revisions are ever equal.
std::atomic<std::uint64_t> g_store_revision{1};

std::uint64_t next_revision() {
  return g_store_revision.fetch_add(1, std::memory_order_relaxed);
}

// The log keeps at least this many changes, and at least as many as there are messages, so that
// a frame's worth of changes (a bulk action over the whole store) is still answered from it.
constexpr std::size_t kMinLoggedChanges = 4'096;

// Appended messages' places lie this far apart, so that a message put back between two finds
// room there without renumbering the others.
constexpr std::uint64_t kPlaceStep = std::uint64_t{1} << 20;

// A message stays in the store for the whole session, and its parts were mostly built by appending
// (a decoded body, a list of addresses), which leaves up to as much spare capacity again. A copy
// is exact already, so only what is moved in needs fitting.
void fit(std::string& text) {
  text.shrink_to_fit();
}

void fit(std::optional<std::string>& text) {
  if (text) fit(*text);
}

void fit(Contact& contact) {
  fit(contact.name);
  fit(contact.address);
}

void fit(MailAttachment& attachment) {
  fit(attachment.filename);
  fit(attachment.mime);
  fit(attachment.content);
}

template <typename T>
void fit(std::vector<T>& items) {
  items.shrink_to_fit();
  for (T& item : items) fit(item);
}

void fit(MailMessage& message) {
  fit(message.message_id);
  fit(message.in_reply_to);
  fit(message.from);
  fit(message.to);
  fit(message.cc);
  fit(message.subject);
  fit(message.text_body);
  fit(message.html_body);
  fit(message.attachments);
  fit(message.labels);
  fit(message.references);
}

}  // namespace

bool SearchFolder::admits(const MailMessage& message) const {
  return role_ ? message.folder == *role_ : message.folder != FolderRole::Trash;
}

bool in_folder_view(const MailMessage& message, FolderRole role) {
  if (role == FolderRole::Starred) return message.starred && message.folder != FolderRole::Trash;
  return message.folder == role;
}

MailStore::MailStore(StoredConfig account)
    : account_(std::move(account)), revision_(next_revision()), log_floor_(revision_) {}

void MailStore::bump(const base::Uuid& id) {
  revision_ = next_revision();
  // One entry leaves for each that comes, so no change pays for trimming or regrowing the
  // whole log (which at 100,000 messages stalled a frame by milliseconds).
  const std::size_t cap = std::max(kMinLoggedChanges, 2 * messages_.size());
  while (log_.size() >= cap) {
    log_floor_ = log_.front().revision;
    log_.pop_front();
  }
  log_.push_back({revision_, id});
}

void MailStore::count(const MailMessage& message, int sign) {
  for (const FolderRole role : kAllFolderRoles) {
    if (!in_folder_view(message, role)) continue;
    Counts& counts = counts_[static_cast<std::size_t>(role)];
    counts.total = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(counts.total) + sign);
    if (!message.read) {
      counts.unread = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(counts.unread) + sign);
    }
  }
}

std::optional<std::vector<base::Uuid>> MailStore::changed_since(std::uint64_t revision) const {
  // Revisions are unique across stores: one this store never had, or had before its log
  // reaches, cannot be answered.
  const auto after =
      std::ranges::upper_bound(log_, revision, std::ranges::less{}, &Logged::revision);
  const bool known =
      revision == log_floor_ || (after != log_.begin() && std::prev(after)->revision == revision);
  if (!known) return std::nullopt;
  std::vector<base::Uuid> ids;
  std::unordered_set<base::Uuid> seen;
  for (auto it = after; it != log_.end(); ++it) {
    if (seen.insert(it->id).second) ids.push_back(it->id);
  }
  return ids;
}

const MailMessage* MailStore::get(const base::Uuid& id) const {
  auto it = messages_.find(id);
  return it == messages_.end() ? nullptr : &it->second.message;
}

MailMessage* MailStore::find(const base::Uuid& id) {
  auto it = messages_.find(id);
  return it == messages_.end() ? nullptr : &it->second.message;
}

std::optional<std::uint64_t> MailStore::place(const base::Uuid& id) const {
  auto it = messages_.find(id);
  if (it == messages_.end()) return std::nullopt;
  return it->second.place;
}

std::uint64_t MailStore::place_at(std::size_t position) {
  const std::uint64_t before = position == 0 ? 0 : place_of(order_[position - 1]);
  if (position == order_.size()) return before + kPlaceStep;
  const std::uint64_t after = place_of(order_[position]);
  if (after - before >= 2) return before + (after - before) / 2;
  for (std::size_t i = 0; i < order_.size(); ++i)
    messages_.at(order_[i]).place = (i + 1) * kPlaceStep;
  return place_at(position);
}

void MailStore::upsert(MailMessage message) {
  reinsert(std::move(message), order_.size());
}

std::optional<std::size_t> MailStore::position(const base::Uuid& id) const {
  const auto it = messages_.find(id);
  if (it == messages_.end()) return std::nullopt;
  // Places grow along the order.
  const std::uint64_t place = it->second.place;
  const auto at = std::ranges::partition_point(
      order_, [&](const base::Uuid& other) { return place_of(other) < place; });
  return static_cast<std::size_t>(at - order_.begin());
}

void MailStore::remove(const base::Uuid& id) {
  remove_all(std::span(&id, 1));
}

void MailStore::remove_all(std::span<const base::Uuid> ids) {
  std::vector<std::size_t> gaps;
  for (const base::Uuid& id : ids) {
    if (const std::optional<std::size_t> at = position(id)) gaps.push_back(*at);
  }
  if (gaps.empty()) return;
  std::ranges::sort(gaps);
  const auto [repeated, end] = std::ranges::unique(gaps);
  gaps.erase(repeated, end);
  for (const std::size_t at : gaps) {
    const base::Uuid id = order_[at];
    const auto it = messages_.find(id);
    count(it->second.message, -1);
    messages_.erase(it);
    bump(id);
  }
  // Only the ids after the first gap move, each once.
  std::size_t kept = gaps.front();
  for (std::size_t read = gaps.front(), next = 0; read < order_.size(); ++read) {
    if (next < gaps.size() && gaps[next] == read) {
      ++next;
      continue;
    }
    order_[kept++] = order_[read];
  }
  order_.resize(kept);
}

void MailStore::reinsert(MailMessage message, std::size_t position) {
  const base::Uuid id = message.id;
  if (const MailMessage* old = get(id)) count(*old, -1);
  count(message, +1);
  fit(message);
  if (MailMessage* loaded = find(id)) {
    *loaded = std::move(message);
  } else {
    position = std::min(position, order_.size());
    messages_.emplace(id, Stored{std::move(message), place_at(position)});
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(position), id);
  }
  bump(id);
}

void MailStore::delete_message(const base::Uuid& id) {
  const MailMessage* message = get(id);
  if (message == nullptr) return;
  if (message->folder == FolderRole::Trash) {
    remove(id);
  } else {
    set_folder(id, FolderRole::Trash);
  }
}

void MailStore::set_folder(const base::Uuid& id, FolderRole role) {
  MailMessage* message = find(id);
  if (message == nullptr || message->folder == role) return;
  count(*message, -1);
  message->folder = role;
  count(*message, +1);
  bump(id);
}

void MailStore::set_read(const base::Uuid& id, bool read) {
  MailMessage* message = find(id);
  if (message == nullptr || message->read == read) return;
  count(*message, -1);
  message->read = read;
  count(*message, +1);
  bump(id);
}

bool MailStore::toggle_starred(const base::Uuid& id) {
  MailMessage* message = find(id);
  if (message == nullptr) return false;
  count(*message, -1);
  message->starred = !message->starred;
  count(*message, +1);
  bump(id);
  return message->starred;
}

namespace {

// The dates sit beside the messages so that the sort compares them in place instead of reading a
// message again at every comparison.
struct Dated {
  std::int64_t date;
  MailStore::Placed placed;
};

std::vector<MailStore::Placed> newest_first(std::vector<Dated> dated) {
  std::ranges::stable_sort(dated, std::ranges::greater{}, &Dated::date);
  std::vector<MailStore::Placed> out;
  out.reserve(dated.size());
  for (const Dated& entry : dated) out.push_back(entry.placed);
  return out;
}

}  // namespace

MailStore::PlacedViews MailStore::placed_in(std::span<const FolderRole> roles) const {
  std::array<std::vector<Dated>, kAllFolderRoles.size()> dated;
  for (const FolderRole role : roles) {
    dated[static_cast<std::size_t>(role)].reserve(message_count(role));
  }
  for (const base::Uuid& id : order_) {
    const auto it = messages_.find(id);
    if (it == messages_.end()) continue;
    for (const FolderRole role : roles) {
      if (in_folder_view(it->second.message, role)) {
        dated[static_cast<std::size_t>(role)].push_back(
            {it->second.message.date, {&it->second.message, it->second.place}});
      }
    }
  }
  PlacedViews out;
  for (const FolderRole role : roles) {
    const auto at = static_cast<std::size_t>(role);
    out[at] = newest_first(std::move(dated[at]));
  }
  return out;
}

std::vector<MailStore::Placed> MailStore::placed_in_folder(FolderRole role) const {
  if (message_count(role) == 0) return {};
  return std::move(placed_in(std::span(&role, 1))[static_cast<std::size_t>(role)]);
}

MailStore::PlacedViews MailStore::placed_in_every_folder() const {
  return placed_in(kAllFolderRoles);
}

std::vector<const MailMessage*> MailStore::messages_in_folder(FolderRole role) const {
  std::vector<const MailMessage*> out;
  out.reserve(message_count(role));
  for (const Placed& entry : placed_in_folder(role)) out.push_back(entry.message);
  return out;
}

std::size_t MailStore::unread_count(FolderRole role) const {
  return counts_[static_cast<std::size_t>(role)].unread;
}

std::size_t MailStore::message_count(FolderRole role) const {
  return counts_[static_cast<std::size_t>(role)].total;
}

}  // namespace mail
