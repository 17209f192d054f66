#pragma once
// The mail application's search catalogue "Mail" (the seven role folders and every loaded
// message outside Trash), the address index that lets a hit be opened without the UI thread's
// state, and the status of the last rebuild. The three handles are shared by the application and
// every provider it hands out; rebuilds run on the UI thread (a whole one may be indexed on a
// worker, see background_rebuild.hpp), queries and opens on any thread.
//
// Lock order: the status mutex first, then the catalogue or the address index; nothing takes
// the status mutex while holding either of the others.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "action_catalog/mailbox_snapshot.hpp"
#include "state/store.hpp"
#include "ui/services/search_catalog.hpp"

namespace mail::search_provider {

inline constexpr std::string_view kCatalogName = "Mail";
inline constexpr std::size_t kMaxSearchResults = 256;

// What opening a message shows of it, as of the last successful rebuild: its summary less what
// the id and the subject give. Kept for every indexed message, so it holds nothing twice.
struct AddressedMessage {
  // Labels and attachments, which most messages have neither of.
  struct Parts {
    std::vector<std::string> labels;
    std::vector<action_catalog::AttachmentSummary> attachments;
  };

  std::string subject;
  std::unique_ptr<const Parts> parts;  // none when both are empty
  bool read = false;
  bool starred = false;
  FolderRole folder = FolderRole::Inbox;

  static AddressedMessage from_message(const MailMessage& message);
};

// Message id to what opening it shows, as of the last successful rebuild. Written only while the
// status mutex is held.
struct AddressIndex {
  mutable std::shared_mutex lock;
  std::unordered_map<base::Uuid, AddressedMessage> messages;

  // The summary of the message whose id text this is; the caller holds the lock.
  std::optional<action_catalog::MessageSummary> summary(std::string_view id) const;
};

struct SearchStatus {
  mutable std::mutex lock;
  std::optional<std::uint64_t> revision;  // the store revision last indexed
  std::optional<std::string> error;       // the last replacement failure
};

struct MailSearchIndex {
  std::shared_ptr<zelk_ui::search::provider::SearchCatalog> catalog;
  std::shared_ptr<AddressIndex> addresses;
  std::shared_ptr<SearchStatus> status;

  // An empty catalogue, index and status that no rebuild has reached yet.
  MailSearchIndex();
  // The same, then one rebuild whose answer is dropped.
  explicit MailSearchIndex(const MailStore& store);

  std::optional<std::string> status_error() const;
  std::optional<std::uint64_t> indexed_revision() const;
};

// Indexes the store unless its revision is the one last indexed and no error is recorded.
// Answers the failure text when the catalogue refused the new entries; the previous entries and
// address index then stay, and the next call tries again.
std::optional<std::string> rebuild_search_catalog(const MailSearchIndex& index,
                                                  const MailStore& store);

// What bringing the index up to the store takes: nothing, the changes since the revision last
// indexed, or indexing everything (after a failure, for another store, past a quarter of it, or
// when the catalogue would keep too many entries beside its word index).
struct RebuildPlan {
  enum class Kind : std::uint8_t { Current, Changes, Whole };
  Kind kind = Kind::Whole;
  std::uint64_t indexed = 0;        // for Changes
  std::vector<base::Uuid> changed;  // for Changes
};
RebuildPlan plan_rebuild(const MailSearchIndex& index, const MailStore& store);
// Carries out a plan here and now; answers as rebuild_search_catalog does.
std::optional<std::string> carry_out(const MailSearchIndex& index, const MailStore& store,
                                     const RebuildPlan& plan);

// The entries a rebuild hands the catalogue, in order: the seven folders, then the messages
// outside Trash in the store's map order.
std::vector<zelk_ui::search::provider::SearchEntry> mail_search_entries(const MailStore& store);
// The seven folders' entries, and one message's.
std::vector<zelk_ui::search::provider::SearchEntry> folder_search_entries();
zelk_ui::search::provider::SearchEntry message_search_entry(const MailMessage& message,
                                                            const base::Uuid& id);
// The status text of a catalogue's refusal.
std::string replacement_failure(const zelk_ui::search::provider::SearchCatalogError& error);

}  // namespace mail::search_provider
