#pragma once
// The accessibility trees of the context menu and the purge dialog; each is the window's whole
// tree while its surface is open.
#include "app/context_menu/context_menu.hpp"
#include "state/mail_state.hpp"
#include "ui/access.hpp"

namespace mail::app {

// Labels follow the message's read and starred state; a message no longer loaded reads as
// unread and unstarred.
zelk_ui::AccessNode context_menu_access_node(const ContextMenu& menu, const MailState& state,
                                             const zelk_ui::Rect& window, double text_scale);

zelk_ui::AccessNode purge_dialog_access_node(const PurgeConfirmation& confirmation,
                                             const zelk_ui::Rect& window);

// "{n} trashed message(s) will be removed from this mailbox and cannot be recovered from the
// server."
std::string purge_dialog_description(std::size_t count);

}  // namespace mail::app
