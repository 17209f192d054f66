#pragma once
// Work the mail state queues for the application: what it cannot do itself (panes, composer,
// menus, sheets, file pickers) and the engine commands that make the server follow a change.
// The application drains the queue after every input, action or operation.
#include <cstddef>
#include <optional>
#include <variant>

#include "base/uuid.hpp"
#include "engine/commands.hpp"

namespace mail {

struct AppRequest {
  struct ShowDetail {};
  struct ShowList {};
  struct CloseDrawer {};
  struct ComposeNew {};
  struct Reply {
    base::Uuid id;
  };
  struct ReplyAll {
    base::Uuid id;
  };
  struct Forward {
    base::Uuid id;
  };
  // A loaded Drafts message to reopen in the composer.
  struct EditDraftMessage {
    base::Uuid id;
  };
  struct OpenContextMenu {
    base::Uuid id;
    double x = 0;
    double y = 0;
  };
  // An account index to edit, or none to add an account.
  struct OpenSetup {
    std::optional<std::size_t> account;
  };
  struct SaveAttachment {
    base::Uuid id;
    std::size_t index = 0;
  };
  struct Engine {
    EngineCommand command;
  };
  // Ask before the bulk selection is deleted for good.
  struct ConfirmPurge {};

  using Variant = std::variant<ShowDetail, ShowList, CloseDrawer, ComposeNew, Reply, ReplyAll,
                               Forward, EditDraftMessage, OpenContextMenu, OpenSetup,
                               SaveAttachment, Engine, ConfirmPurge>;
  Variant value;
};

}  // namespace mail
