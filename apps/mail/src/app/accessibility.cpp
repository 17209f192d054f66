// The accessibility tree: an open modal surface replaces the whole tree; otherwise the
// application node describes the shell's visible panes.
#include <fmt/format.h>

#include "app/mail_app.hpp"
#include "draw/text_helpers.hpp"

namespace mail::app {

namespace {

std::string_view current_view(const MailState& s, bool detail) {
  if (!s.narrow_layout) return "folders, message list, and reading pane";
  if (s.sidebar_shown) return "folder drawer";
  if (detail) return "reading pane";
  return "message list";
}

}  // namespace

std::optional<zelk_ui::AccessNode> MailApp::accessibility() const {
  if (auto modal = modal_access_node()) return modal;
  // The welcome screen, the only child widget then, adds its own node under this one.
  if (shows_welcome()) return zelk_ui::AccessNode(zelk_ui::AccessRole::Application, "Mail");
  return main_access_tree();
}

std::optional<zelk_ui::AccessNode> MailApp::modal_access_node() const {
  // Dialogs, sheets, menus and the composer answer here, first open first, once they exist.
  if (auto overlay = shortcut_overlay_access_node()) return overlay;
  if (auto purge = purge_dialog_access_node()) return purge;
  if (composer_.is_open()) return composer_.compose_accessibility();
  if (setup_.is_open()) return setup_.accessibility();
  if (auto menu = context_menu_access_node()) return menu;
  return std::nullopt;
}

zelk_ui::AccessNode MailApp::main_access_tree() const {
  const bool detail = shell_.has_detail() && shell_.shows_detail();
  zelk_ui::AccessNode root(zelk_ui::AccessRole::Application, "Mail");
  state_.read([&](const MailState& s) {
    root.set_description(fmt::format("Current view: {}", current_view(s, detail)));
    if (engine_busy_) {
      zelk_ui::AccessStates busy;
      busy.busy = true;
      root.push_child(zelk_ui::AccessNode(zelk_ui::AccessRole::ProgressIndicator, "Syncing mail")
                          .with_states(busy));
    }
    if (s.status) {
      zelk_ui::AccessStates polite;
      polite.live_assertive = false;
      root.push_child(zelk_ui::AccessNode(zelk_ui::AccessRole::Status, draw::clean_label(*s.status))
                          .with_states(polite));
    }
  });
  // The shell describes the panes it shows; their nodes hang directly under the application.
  if (auto panes = shell_.accessibility()) {
    for (auto& node : panes->children()) root.push_child(std::move(node));
  }
  return root;
}

}  // namespace mail::app
