// Semantic actions: the addresses that the accessibility tree gives the window's controls come
// back here. Each surface answers for its own prefixes, tried in a fixed order; the first whose
// prefix matches decides. The rest goes to the child widgets (the welcome screen's
// "mail.add-account").
#include "app/mail_app.hpp"

namespace mail::app {

bool MailApp::perform_semantic_action(const zelk_ui::SemanticAction& action,
                                      zelk_document::Document& doc) {
  const std::string_view address = action.address;
  // "mail.context:" and "mail.bulk-purge:".
  if (auto handled = perform_context_menu_action(action, doc)) return *handled;
  if (auto handled = perform_compose_action(action, doc)) return *handled;
  constexpr std::string_view kSetup = "mail.setup:";
  if (address.starts_with(kSetup)) {
    if (!setup_.perform_action(address.substr(kSetup.size()), action.kind)) return false;
    needs_relayout_ = true;
    return true;
  }
  // "mail.reader:", "mail.account:", "mail.folder:", "mail.bulk:" and "mail.message:".
  if (auto handled = perform_pane_action(action, doc)) return *handled;
  // The shell's own controls (the narrow window's way back to the list).
  if (shell_.perform_semantic_action(action, doc)) {
    needs_relayout_ = true;
    return true;
  }
  return Widget::perform_semantic_action(action, doc);
}

}  // namespace mail::app
