#pragma once
// The views a pane reads on every frame (its rows, folder counts, the shown conversation), kept
// until the store's revision or the view's inputs change, so that a frame where nothing changed
// does no work that grows with the number of messages.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/uuid.hpp"
#include "records/folder_role.hpp"
#include "state/mail_state.hpp"
#include "state/message_row.hpp"

namespace mail::pane {

struct ViewKey {
  std::uint64_t revision = 0;
  FolderRole folder = FolderRole::Inbox;
  std::string query;
  bool operator==(const ViewKey&) const = default;
};

class ViewCache {
 public:
  static ViewKey key_of(const MailState& s) {
    return {s.store().revision(), s.folder, s.search_query};
  }
  // The state's visible rows.
  const std::vector<MessageRow>& rows(const MailState& s);
  std::size_t unread_count(const MailState& s, FolderRole role);
  std::size_t message_count(const MailState& s, FolderRole role);
  // The selected conversation, oldest first; ids of loaded messages.
  const std::vector<base::Uuid>& conversation(const MailState& s);
  // The messages of `conversation`, resolved against the store.
  static std::vector<const MailMessage*> resolve(const MailState& s,
                                                 const std::vector<base::Uuid>& ids);

 private:
  void refresh_counts(const MailState& s);

  std::optional<ViewKey> rows_key_;
  std::vector<MessageRow> rows_;
  std::optional<std::uint64_t> counts_revision_;
  std::array<std::size_t, 7> unread_{};
  std::array<std::size_t, 7> counts_{};
  std::optional<std::pair<std::uint64_t, std::optional<base::Uuid>>> conversation_key_;
  std::vector<base::Uuid> conversation_;
};

}  // namespace mail::pane
