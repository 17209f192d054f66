#pragma once
// The conversations of one folder's view, kept up to date with the store: a change regroups only
// the conversations it reaches (those holding the changed messages, and every one sharing an
// identifier with what is regrouped), so that archiving one message of a large folder does not
// group the whole folder again. UI thread only, like the store.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/uuid.hpp"
#include "records/folder_role.hpp"
#include "state/message_row.hpp"
#include "state/shape_table.hpp"
#include "state/store.hpp"
#include "state/text_links.hpp"

namespace mail {

class FolderConversations {
 public:
  // Groups the whole view of `folder`.
  FolderConversations(const MailStore& store, FolderRole folder);
  // The same from `view`, the store's placed_in_folder(folder).
  FolderConversations(const MailStore& store, FolderRole folder,
                      std::vector<MailStore::Placed> view);

  FolderRole folder() const { return folder_; }
  // Exactly store.threads(folder()) of the store revision last caught up with.
  const std::vector<MailThread>& threads() const { return threads_; }
  // The list's rows: for each conversation, its newest member and its size.
  const std::vector<MessageRow>& rows() const { return rows_; }
  // The position in threads() of the conversation holding `id`.
  std::optional<std::size_t> row_of(const base::Uuid& id) const;

  // The messages whose links are remembered: those in the view, and those that left it since the
  // whole view was last grouped, which are forgotten once they outnumber the rest.
  std::size_t remembered() const { return members_.size(); }

  // Brings the conversations up to the store's revision; true when they changed. Changes that
  // leave the view's members, their dates and identifiers, and the subjects of the conversations'
  // oldest members alone (a read flag) change nothing. The whole view is grouped again when the
  // store's log no longer reaches back to the last revision (another store, or too many changes) or
  // the changes reach far.
  bool catch_up(const MailStore& store);

 private:
  // What links a member to others: the hash of its own key text (its Message-ID, else its id's
  // text) and of the Message-ID it replies to; and its place in the store's order, which a message
  // removed and loaded again changes.
  struct Member {
    std::uint64_t place = 0;
    std::uint64_t own_text = 0;
    std::uint64_t reply_text = 0;
    bool replies = false;
    bool oldest = false;                 // the first of its conversation, whose subject names it
    std::uint32_t conversation = kNone;  // its conversation's slot; kNone while out of the view
  };
  static constexpr std::uint32_t kNone = ProbeIndex::kNone;

  void rebuild(const MailStore& store) { rebuild(store, store.placed_in_folder(folder_)); }
  void rebuild(const MailStore& store, std::vector<MailStore::Placed> placed);
  // Regroups the conversations in `slots`, and with them `arrivals` (changed messages in the view,
  // not linked yet); false when they reach too far and the caller must rebuild.
  bool regroup(const MailStore& store, std::vector<std::uint32_t> slots,
               std::vector<const MailMessage*> arrivals);
  // Takes the rows in `leaving` (in order) out of the list and puts each arriving conversation
  // before the row its `before_row` names (in order, in the rows' old numbering), moving only the
  // rows whose place changes; gives the arriving conversations' slots.
  std::vector<std::uint32_t> rearrange(const std::vector<std::size_t>& leaving,
                                       const std::vector<std::size_t>& before_row,
                                       std::vector<MailThread> arriving);
  // Records `message`, at `place` in the store's order, as a member of the conversation at `slot`
  // (its oldest, or a later one), linking its texts when it was not a member.
  void join(const MailMessage& message, std::uint64_t place, const IdentifierHashes& identifiers,
            std::uint32_t slot, bool oldest);
  void leave(std::uint32_t entry);
  // Past this many messages to regroup, grouping the whole view is as cheap.
  std::size_t regroup_limit(const MailStore& store) const;

  FolderRole folder_;
  std::uint64_t revision_ = 0;  // of the store, when last caught up
  std::vector<MailThread> threads_;
  std::vector<MessageRow> rows_;  // beside threads_
  // Every message ever in the view: its shape (what of it the grouping reads, as one hash), and
  // beside it, by entry, what links it.
  ShapeTable members_;
  std::vector<Member> member_links_;
  std::size_t in_view_ = 0;  // members whose conversation is not kNone
  TextLinks links_;          // text hash to the entries in the view that carry it
  // A conversation keeps its slot while it stays as it is; its row moves as others come and go.
  std::vector<std::uint32_t> slot_of_row_;
  std::vector<std::uint32_t> row_of_slot_;
  std::vector<std::uint32_t> free_slots_;
};

}  // namespace mail
