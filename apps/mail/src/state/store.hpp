#pragma once
// Every loaded message of the current account, in insertion order, with the role folder views,
// their counts, the list search and the grouping into conversations. Used on the UI thread only.
// The counts are kept up to date by every change; views and searches recompute from the messages.
// Every change is also logged by id, so that work laid over the store (the document overlay, the
// search catalogue) can redo only what changed since the revision it last saw.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/uuid.hpp"
#include "records/folder_role.hpp"
#include "records/message.hpp"
#include "stored_formats/stored_formats.hpp"

namespace mail {

// A conversation: its key, the subject of its earliest message with reply and forward prefixes
// stripped, and the member ids oldest first (equal dates by id bytes).
struct MailThread {
  std::string key;
  std::string subject;
  std::vector<base::Uuid> ids;

  bool operator==(const MailThread&) const = default;
};

// The hashes (std::hash of the text) of a message's Message-ID and In-Reply-To without their angle
// brackets and surrounding white space, when it has them: what ties it into a conversation.
struct IdentifierHashes {
  std::optional<std::uint64_t> own;
  std::optional<std::uint64_t> reply;
};
IdentifierHashes identifier_hashes(const MailMessage& message);

// Which folder a search looks in: exactly one role, or every folder but Trash.
class SearchFolder {
 public:
  static SearchFolder only(FolderRole role) { return SearchFolder(role); }
  static SearchFolder any_but_trash() { return SearchFolder(std::nullopt); }
  bool admits(const MailMessage& message) const;

 private:
  explicit SearchFolder(std::optional<FolderRole> role) : role_(role) {}
  std::optional<FolderRole> role_;
};

// Whether a message shows in the view of `role`: Starred is every starred message outside Trash;
// any other role is the messages whose folder equals it.
bool in_folder_view(const MailMessage& message, FolderRole role);

// Where the document overlay left this store: the document's content stamp it laid over and
// this store's revision right after. The store keeps it so that it travels with the content it
// speaks for (a copy of the store carries it, a new store has none).
struct OverlayMark {
  std::uint64_t document_instance = 0;
  std::uint64_t document_version = 0;
  std::uint64_t store_revision = 0;
  bool operator==(const OverlayMark&) const = default;
};

class MailStore {
 public:
  // An empty store for `account`, stamped with a fresh revision.
  explicit MailStore(StoredConfig account);

  const StoredConfig& account() const { return account_; }
  // Unique across every store of the process; changes whenever the store does.
  std::uint64_t revision() const { return revision_; }
  const std::vector<base::Uuid>& order() const { return order_; }
  std::size_t size() const { return order_.size(); }
  const MailMessage* get(const base::Uuid& id) const;
  // Where a loaded message stands in the order, as a number that grows along it: it tells two
  // messages' order without a search of the order. Places taken across a change may be renumbered,
  // so only places taken between two changes compare.
  std::optional<std::uint64_t> place(const base::Uuid& id) const;
  // Where a loaded message stands in order(), found by its place without a scan of the order.
  std::optional<std::size_t> position(const base::Uuid& id) const;

  // Inserts (appending to the order) or replaces in place; always a new revision.
  void upsert(MailMessage message);
  void remove(const base::Uuid& id);
  // remove for each of `ids`, closing the order's gaps in one pass.
  void remove_all(std::span<const base::Uuid> ids);
  // Puts a message back at `position` of the order (clamped to the end), so that undoing a
  // removal restores the order; a loaded message is replaced in place instead.
  void reinsert(MailMessage message, std::size_t position);
  // Removes a message in Trash; moves any other message to Trash.
  void delete_message(const base::Uuid& id);
  void set_folder(const base::Uuid& id, FolderRole role);
  void set_read(const base::Uuid& id, bool read);
  // The new starred value; false for an id that is not loaded.
  bool toggle_starred(const base::Uuid& id);

  // The role's view, newest first; equal dates keep insertion order.
  std::vector<const MailMessage*> messages_in_folder(FolderRole role) const;
  // The same with each message's place.
  struct Placed {
    const MailMessage* message;
    std::uint64_t place;
  };
  std::vector<Placed> placed_in_folder(FolderRole role) const;
  using PlacedViews = std::array<std::vector<Placed>, kAllFolderRoles.size()>;
  // placed_in_folder of every role, by role, in one pass over the messages.
  PlacedViews placed_in_every_folder() const;
  // Kept by every change: constant time.
  std::size_t unread_count(FolderRole role) const;
  std::size_t message_count(FolderRole role) const;

  // The ids changed (inserted, replaced, removed or given another flag or folder) after
  // `revision`, each once; none when `revision` is not one this store had within the reach of its
  // log (another store's, or too old), and the caller must redo everything.
  std::optional<std::vector<base::Uuid>> changed_since(std::uint64_t revision) const;

  const std::optional<OverlayMark>& overlay_mark() const { return overlay_mark_; }
  void set_overlay_mark(OverlayMark mark) { overlay_mark_ = mark; }

  // Messages whose subject, sender label, sender address or text body contains the trimmed query
  // (Unicode lowercase on both sides), scanning from the newest insertion; newest date first.
  std::vector<const MailMessage*> search(std::string_view query, SearchFolder folder,
                                         std::size_t scan_limit, std::size_t result_limit) const;

  // The role's view grouped into conversations by reply chains, newest conversation first.
  // Conversations tied on their newest date keep the order in which their newest-first view
  // meets them, so the order is the same on every call.
  std::vector<MailThread> threads(FolderRole role) const;

 private:
  struct Counts {
    std::size_t total = 0;
    std::size_t unread = 0;
  };
  struct Logged {
    std::uint64_t revision;
    base::Uuid id;
  };

  struct Stored {
    MailMessage message;
    std::uint64_t place;
  };

  MailMessage* find(const base::Uuid& id);
  // The views of `roles`, by role, in one pass over the messages; the other roles' stay empty.
  PlacedViews placed_in(std::span<const FolderRole> roles) const;
  std::uint64_t place_of(const base::Uuid& loaded) const { return messages_.at(loaded).place; }
  // The place for a message put at `position` of the order, before it is put there; renumbers
  // every place when its neighbours leave no room between them.
  std::uint64_t place_at(std::size_t position);
  // A new revision for a change of `id`.
  void bump(const base::Uuid& id);
  // Adds (+1) or takes away (-1) a message from the counts of every view that shows it.
  void count(const MailMessage& message, int sign);

  StoredConfig account_;
  std::vector<base::Uuid> order_;
  std::unordered_map<base::Uuid, Stored> messages_;
  std::uint64_t revision_;
  std::array<Counts, kAllFolderRoles.size()> counts_{};
  // Changes in revision order, after log_floor_ (the revision the log reaches back to).
  std::deque<Logged> log_;
  std::uint64_t log_floor_;
  std::optional<OverlayMark> overlay_mark_;
};

// The conversations of `view`, a folder's view newest first with equal dates in the store's order,
// as MailStore::threads groups them. A part of a view that holds, with each message, every
// message of the view sharing an identifier with it (its own or the one it replies to) groups as
// it does within the whole view.
struct GroupedView {
  std::vector<MailThread> threads;
  // Each member's position in `view`, in the order of the conversations and of their ids.
  std::vector<std::uint32_t> members;
  // For each conversation, the position in `view` where the view first meets it.
  std::vector<std::uint32_t> first_met;
  // Each message's identifier_hashes, by position in `view`.
  std::vector<IdentifierHashes> identifiers;
};
GroupedView group_conversations(std::span<const MailMessage* const> view);

}  // namespace mail
