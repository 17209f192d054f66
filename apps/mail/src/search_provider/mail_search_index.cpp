#include "search_provider/mail_search_index.hpp"

#include <fmt/core.h>

#include "records/text_trim.hpp"

namespace mail::search_provider {
namespace {

namespace sp = zelk_ui::search::provider;

constexpr int kMessageIcon = 83;

sp::SearchEntry folder_entry(FolderRole role) {
  sp::SearchEntry entry;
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
  entry.text.reserve(message.subject.size() + sender.size() + message.from.address.size() +
                     message.text_body.size() + labels.size() + 4);
  for (const std::string* line :
       {&message.subject, &sender, &message.from.address, &message.text_body}) {
    entry.text += *line;
    entry.text += '\n';
  }
  entry.text += labels;
  entry.title = trim_text(message.subject).empty() ? std::string("(no subject)") : message.subject;
  entry.group = "Mail";
  entry.detail = sender;
  entry.icon = kMessageIcon;
  entry.action = {entry.key, "open"};
  return entry;
}

}  // namespace

MailSearchIndex::MailSearchIndex(const MailStore& store)
    : catalog(std::make_shared<sp::SearchCatalog>(std::string(kCatalogName))),
      addresses(std::make_shared<AddressIndex>()),
      status(std::make_shared<SearchStatus>()) {
  (void)rebuild_search_catalog(*this, store);
}

std::optional<std::string> MailSearchIndex::status_error() const {
  const std::lock_guard guard(status->lock);
  return status->error;
}

std::optional<std::uint64_t> MailSearchIndex::indexed_revision() const {
  const std::lock_guard guard(status->lock);
  return status->revision;
}

std::vector<sp::SearchEntry> mail_search_entries(const MailStore& store) {
  std::vector<sp::SearchEntry> entries;
  entries.reserve(store.size() + kAllFolderRoles.size());
  for (FolderRole role :
       {FolderRole::Inbox, FolderRole::Starred, FolderRole::Sent, FolderRole::Drafts,
        FolderRole::Archive, FolderRole::Junk, FolderRole::Trash}) {
    entries.push_back(folder_entry(role));
  }
  for (const base::Uuid& id : store.order()) {
    const MailMessage* message = store.get(id);
    if (!message || message->folder == FolderRole::Trash) continue;
    entries.push_back(message_entry(*message, id.to_string()));
  }
  return entries;
}

std::optional<std::string> rebuild_search_catalog(const MailSearchIndex& index,
                                                  const MailStore& store) {
  const std::uint64_t revision = store.revision();
  {
    const std::lock_guard guard(index.status->lock);
    if (index.status->revision == revision && !index.status->error) return std::nullopt;
  }
  std::vector<sp::SearchEntry> entries = mail_search_entries(store);
  std::unordered_map<std::string, catalog::MessageSummary> summaries;
  summaries.reserve(entries.size());
  for (const base::Uuid& id : store.order()) {
    const MailMessage* message = store.get(id);
    if (!message || message->folder == FolderRole::Trash) continue;
    auto summary = catalog::MessageSummary::from_message(*message);
    std::string key = summary.id;
    summaries.insert_or_assign(std::move(key), std::move(summary));
  }

  const std::lock_guard guard(index.status->lock);
  if (index.status->revision && *index.status->revision > revision) return std::nullopt;
  if (auto replaced = index.catalog->replace(std::move(entries)); !replaced) {
    std::string text =
        fmt::format("Mail search could not replace its catalogue: {}", replaced.error().display());
    index.status->error = text;
    return text;
  }
  {
    const std::unique_lock write(index.addresses->lock);
    index.addresses->summaries.swap(summaries);
  }
  index.status->revision = revision;
  index.status->error.reset();
  return std::nullopt;
}

}  // namespace mail::search_provider
