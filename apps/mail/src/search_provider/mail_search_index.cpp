/*
 * Builds the search catalogue's entries, one per folder and one per message outside Trash, along
 * with the id-keyed summaries behind them, and keeps both in step with the store. plan_rebuild
 * compares the status revision with the store's and chooses to do nothing, to apply the store's
 * change log entry by entry, or to rebuild everything; carry_out performs the choice. Catalogue,
 * address index and status sit behind shared pointers, so copies of a MailSearchIndex see one
 * state. The status lock is held across each install, and the address lock only while its map
 * changes.
 */
#include "search_provider/mail_search_index.hpp"

#include <fmt/core.h>

#include "records/subject.hpp"
#include "records/text_trim.hpp"

namespace mail::search_provider {
namespace {

namespace sp = zelk_ui::search::provider;

constexpr int kMessageIcon = 83;

sp::SearchEntry folder_entry(FolderRole role) {
  sp::SearchEntry entry;
  // Keys are prefixed "mail.folder:" or "mail.message:" so one catalogue tells folders from
  // messages; the action reuses the key.
  entry.key = fmt::format("mail.folder:{}", folder_key(role));
  entry.text = std::string(folder_display_name(role));
  entry.title = entry.text;
  entry.group = "Mail folders";
  entry.detail = "Mail folder";
  entry.icon = folder_icon(role);
  entry.action = {entry.key, "open"};
  return entry;
}

std::string joined_labels(const std::vector<std::string>& labels) {
  std::string out;
  for (const std::string& label : labels) {
    // Labels are joined by single spaces with none leading or trailing: {"a","b"} gives "a b".
    if (!out.empty()) out += ' ';
    out += label;
  }
  return out;
}

sp::SearchEntry message_entry(const MailMessage& message, const std::string& id) {
  sp::SearchEntry entry;
  entry.key = fmt::format("mail.message:{}", id);
  const std::string sender = message.from.label();
  const std::string labels = joined_labels(message.labels);
  // The extra 4 is for the newlines after the four fields; the labels go last without one.
  entry.text.reserve(message.subject.size() + sender.size() + message.from.address.size() +
                     message.text_body.size() + labels.size() + 4);
  // Subject, sender label, sender address and body each take their own line, then the labels: all
  // searchable text in one field.
  for (const std::string* line :
       {&message.subject, &sender, &message.from.address, &message.text_body}) {
    entry.text += *line;
    entry.text += '\n';
  }
  entry.text += labels;
  // A blank or whitespace-only subject is titled "(no subject)", while the raw subject stays in
  // the text.
  entry.title = trim_text(message.subject).empty() ? std::string("(no subject)") : message.subject;
  entry.group = "Mail";
  entry.detail = sender;
  entry.icon = kMessageIcon;
  entry.action = {entry.key, "open"};
  return entry;
}

}  // namespace

AddressedMessage AddressedMessage::from_message(const MailMessage& message) {
  AddressedMessage out;
  out.subject = message.subject;
  auto attachments = action_catalog::attachment_summaries(message);
  // Parts stays null when there are neither labels nor attachments, and summary then leaves both
  // lists empty.
  if (!message.labels.empty() || !attachments.empty()) {
    out.parts = std::make_unique<const Parts>(Parts{message.labels, std::move(attachments)});
  }
  out.read = message.read;
  out.starred = message.starred;
  out.folder = message.folder;
  return out;
}

std::optional<action_catalog::MessageSummary> AddressIndex::summary(std::string_view id) const {
  const auto uuid = base::Uuid::parse(id);
  // Only the id's own text names it, as the catalogue's keys spell it.
  if (!uuid || uuid->to_string() != id) return std::nullopt;
  const auto it = messages.find(*uuid);
  if (it == messages.end()) return std::nullopt;
  const AddressedMessage& m = it->second;
  action_catalog::MessageSummary out;
  out.id = std::string(id);
  // Each message counts as its own thread; the thread subject is the subject with its prefixes
  // stripped.
  out.thread_id = out.id;
  out.subject = m.subject;
  out.thread_subject = strip_subject_prefixes(m.subject);
  if (m.parts) {
    out.labels = m.parts->labels;
    out.attachments = m.parts->attachments;
  }
  out.read = m.read;
  out.starred = m.starred;
  out.folder = m.folder;
  return out;
}

// Each constructed index gets fresh shared parts, which its copies then share.
MailSearchIndex::MailSearchIndex()
    : catalog(std::make_shared<sp::SearchCatalog>(std::string(kCatalogName))),
      addresses(std::make_shared<AddressIndex>()),
      status(std::make_shared<SearchStatus>()) {}

MailSearchIndex::MailSearchIndex(const MailStore& store) : MailSearchIndex() {
  (void)rebuild_search_catalog(*this, store);
}

std::optional<std::string> MailSearchIndex::status_error() const {
  // Read under the status lock, since the rebuilds write these fields while holding it.
  const std::lock_guard guard(status->lock);
  return status->error;
}

std::optional<std::uint64_t> MailSearchIndex::indexed_revision() const {
  const std::lock_guard guard(status->lock);
  return status->revision;
}

std::vector<sp::SearchEntry> folder_search_entries() {
  std::vector<sp::SearchEntry> entries;
  // Seven folders in a fixed order, Trash included even though messages in Trash get no entries.
  for (FolderRole role :
       {FolderRole::Inbox, FolderRole::Starred, FolderRole::Sent, FolderRole::Drafts,
        FolderRole::Archive, FolderRole::Junk, FolderRole::Trash}) {
    entries.push_back(folder_entry(role));
  }
  return entries;
}

sp::SearchEntry message_search_entry(const MailMessage& message, const base::Uuid& id) {
  return message_entry(message, id.to_string());
}

std::vector<sp::SearchEntry> mail_search_entries(const MailStore& store) {
  std::vector<sp::SearchEntry> entries;
  // The reserve counts every id in the store, trashed or missing ones too, so it may overshoot.
  entries.reserve(store.size() + kAllFolderRoles.size());
  for (auto& folder : folder_search_entries()) entries.push_back(std::move(folder));
  for (const base::Uuid& id : store.order()) {
    const MailMessage* message = store.get(id);
    if (!message || message->folder == FolderRole::Trash) continue;
    entries.push_back(message_entry(*message, id.to_string()));
  }
  return entries;
}

std::string replacement_failure(const sp::SearchCatalogError& error) {
  return fmt::format("Mail search could not replace its catalogue: {}", error.display());
}

namespace {

std::string message_key(const base::Uuid& id) {
  return fmt::format("mail.message:{}", id.to_string());
}

// Every entry and summary built anew.
std::optional<std::string> rebuild_whole(const MailSearchIndex& index, const MailStore& store) {
  const std::uint64_t revision = store.revision();
  std::vector<sp::SearchEntry> entries = mail_search_entries(store);
  // Entries and summaries are built before the lock is taken; only the install happens while
  // holding it.
  std::unordered_map<base::Uuid, AddressedMessage> messages;
  messages.reserve(entries.size());
  for (const base::Uuid& id : store.order()) {
    const MailMessage* message = store.get(id);
    if (!message || message->folder == FolderRole::Trash) continue;
    messages.insert_or_assign(id, AddressedMessage::from_message(*message));
  }

  const std::lock_guard guard(index.status->lock);
  // Only a strictly newer revision stops this, so an equal one is rebuilt, which lets a whole
  // rebuild clear a failure recorded at that revision.
  if (index.status->revision && *index.status->revision > revision) return std::nullopt;
  // On failure the previous entries and summaries stay, and the recorded error makes the next plan
  // a whole rebuild.
  if (auto replaced = index.catalog->replace(std::move(entries)); !replaced) {
    std::string text = replacement_failure(replaced.error());
    index.status->error = text;
    return text;
  }
  {
    const std::unique_lock write(index.addresses->lock);
    // The old map lands in the local messages and is freed on return, after guard (declared later)
    // has released the status lock.
    index.addresses->messages.swap(messages);
  }
  index.status->revision = revision;
  index.status->error.reset();
  return std::nullopt;
}

// Only the messages changed since `indexed`: their entries put or removed, their summaries
// replaced. The catalogue keeps its generation when no entry's content changed (a flag).
std::optional<std::string> rebuild_changed(const MailSearchIndex& index, const MailStore& store,
                                           std::uint64_t indexed,
                                           const std::vector<base::Uuid>& changed) {
  const std::uint64_t revision = store.revision();
  std::vector<sp::SearchEntry> entries;
  std::vector<std::string> removed;
  std::vector<std::pair<base::Uuid, AddressedMessage>> addressed;
  std::vector<base::Uuid> unindexed;
  for (const base::Uuid& id : changed) {
    const MailMessage* message = store.get(id);
    // A missing or trashed message is removed by key from the catalogue and dropped from the
    // summaries.
    if (!message || message->folder == FolderRole::Trash) {
      removed.push_back(message_key(id));
      unindexed.push_back(id);
      continue;
    }
    entries.push_back(message_entry(*message, id.to_string()));
    addressed.emplace_back(id, AddressedMessage::from_message(*message));
  }

  const std::lock_guard guard(index.status->lock);
  // Only the revision these changes start from may be brought forward by them.
  if (index.status->revision != indexed) return std::nullopt;
  if (auto updated = index.catalog->update(std::move(entries), removed); !updated) {
    std::string text = replacement_failure(updated.error());
    index.status->error = text;
    return text;
  }
  {
    const std::unique_lock write(index.addresses->lock);
    for (const base::Uuid& id : unindexed) index.addresses->messages.erase(id);
    for (auto& [id, message] : addressed) {
      index.addresses->messages.insert_or_assign(id, std::move(message));
    }
  }
  // The error is left untouched, since plan_rebuild picks Changes only when no error was recorded.
  index.status->revision = revision;
  return std::nullopt;
}

}  // namespace

RebuildPlan plan_rebuild(const MailSearchIndex& index, const MailStore& store) {
  std::optional<std::uint64_t> indexed;
  {
    const std::lock_guard guard(index.status->lock);
    // Current only when the revisions match and no failure is pending; a matching revision with an
    // error still rebuilds.
    if (index.status->revision == store.revision() && !index.status->error) {
      return {RebuildPlan::Kind::Current, 0, {}};
    }
    // After a failure everything is built again.
    if (!index.status->error) indexed = index.status->revision;
  }
  // Another store's revision, or one older than the store's log reaches, gives no changes.
  auto changed = indexed ? store.changed_since(*indexed) : std::nullopt;
  // Past a quarter of the store, building everything is cheaper than entry by entry. Changes that
  // could leave the catalogue more entries beside its word index than it keeps are indexed with
  // everything too, which a background rebuild does off the frame: each changed message may
  // leave the index and come back beside it.
  const auto catalog = index.catalog->stats();
  // E.g. a 200-message store takes up to 200/4 + 16 = 66 changes; with 10 unindexed entries, 30
  // changes also need an unindexed limit of at least 70.
  if (changed && changed->size() <= store.size() / 4 + 16 &&
      catalog.unindexed + 2 * changed->size() <=
          sp::SearchCatalog::unindexed_limit(catalog.entry_count)) {
    // indexed travels with the plan so rebuild_changed can confirm the status has not moved on
    // meanwhile.
    return {RebuildPlan::Kind::Changes, *indexed, std::move(*changed)};
  }
  return {RebuildPlan::Kind::Whole, 0, {}};
}

std::optional<std::string> carry_out(const MailSearchIndex& index, const MailStore& store,
                                     const RebuildPlan& plan) {
  switch (plan.kind) {
    case RebuildPlan::Kind::Current:
      return std::nullopt;
    case RebuildPlan::Kind::Changes:
      return rebuild_changed(index, store, plan.indexed, plan.changed);
    case RebuildPlan::Kind::Whole:
      break;
  }
  // Whole breaks out of the switch to reach this, so every path returns a value.
  return rebuild_whole(index, store);
}

std::optional<std::string> rebuild_search_catalog(const MailSearchIndex& index,
                                                  const MailStore& store) {
  // Plans and carries out the plan in one call, all on the calling thread.
  return carry_out(index, store, plan_rebuild(index, store));
}

}  // namespace mail::search_provider
