#pragma once
// The clickable controls of a pane: a target with its payload, and the rectangle it answers in.
// A pane rebuilds its list of hits before every draw, event and layout, so what is hit, painted
// and described always comes from the same rectangles.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/uuid.hpp"
#include "records/folder_role.hpp"
#include "state/message_command.hpp"
#include "ui/geometry.hpp"

namespace mail::pane {

namespace target {
struct Compose {};
struct OpenAccount {
  std::size_t account;
};
struct ToggleAccount {
  std::size_t account;
};
struct AccountSettings {
  std::size_t account;
};
struct AddAccount {};
struct OpenFolder {
  FolderRole role;
  std::size_t account;
};
struct OpenMessage {
  base::Uuid id;
};
struct ToggleStar {
  base::Uuid id;
};
struct SearchField {};
struct ClearSearch {};
struct Refresh {};
struct ToggleBulk {};
struct SelectAll {};
struct Bulk {
  BulkAction action;
};
struct Reply {};
struct Archive {};
struct Delete {};
struct ReaderStar {};
struct MarkUnread {};
}  // namespace target

// The variant index is the target's one-byte tag.
using PaneTarget = std::variant<target::Compose, target::OpenAccount, target::ToggleAccount,
                                target::AccountSettings, target::AddAccount, target::OpenFolder,
                                target::OpenMessage, target::ToggleStar, target::SearchField,
                                target::ClearSearch, target::Refresh, target::ToggleBulk,
                                target::SelectAll, target::Bulk, target::Reply, target::Archive,
                                target::Delete, target::ReaderStar, target::MarkUnread>;

inline constexpr std::uint8_t kNoTargetTag = 255;

struct PaneHit {
  zelk_ui::Rect rect;
  PaneTarget target;
};

struct AttachmentHit {
  zelk_ui::Rect rect;
  base::Uuid message;
  std::size_t index = 0;
};

// The one-byte tag of a hit test's answer: the variant index, or kNoTargetTag.
inline std::uint8_t target_tag(const std::optional<PaneTarget>& t) {
  return t ? static_cast<std::uint8_t>(t->index()) : kNoTargetTag;
}

}  // namespace mail::pane
