// The sheet as assistive technology sees it: one modal dialog holding every field, choice,
// switch and button under the same ids that perform_action accepts.
#include <fmt/format.h>

#include "app/setup/setup_sheet.hpp"

namespace mail::app {
namespace {

using zelk_ui::AccessNode;
using zelk_ui::AccessRole;
using zelk_ui::AccessStates;

// Every control in the sheet is a focusable node carrying the semantic id that perform_action
// accepts.
AccessNode focusable(AccessRole role, std::string label, std::string id) {
  AccessStates states;
  states.focusable = true;
  return AccessNode(role, std::move(label)).with_semantic_id(std::move(id)).with_states(states);
}

// Used for the radio buttons and switches; the bool becomes the node's checked state.
AccessNode checkable(AccessRole role, std::string label, std::string id, bool checked) {
  AccessNode node = focusable(role, std::move(label), std::move(id));
  node.states().checked = zelk_ui::tristate(checked);
  return node;
}

}  // namespace

AccessNode SetupSheet::accessibility() const {
  AccessStates dialog_states;
  dialog_states.modal = true;
  AccessNode dialog = AccessNode(AccessRole::Dialog, "Mail account setup")
                          .with_bounds(card_rect())
                          .with_states(dialog_states);

  const std::size_t password = field_index(SetupField::Password);
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    // With OAuth chosen the password field is left out entirely, but the other ids keep their
    // field numbers, so the IMAP host is still "mail.setup:field:4".
    if (i == password && auth_ == AccountAuth::OAuth) continue;
    AccessNode field = focusable(AccessRole::TextField, std::string(setup_field_access_labels()[i]),
                                 fmt::format("mail.setup:field:{}", i));
    field.states().focused = focus_ == i;
    // The password node is marked protected and given no value, so its text never reaches the
    // tree; every other field exposes its current text.
    if (i == password) {
      field.states().protected_value = true;
    } else {
      field.set_value(fields_[i].text());
    }
    field.set_bounds(field_row_rect(i));
    dialog.push_child(std::move(field));
  }

  dialog.push_child(checkable(AccessRole::RadioButton, "Password sign-in",
                              "mail.setup:auth-password", auth_ == AccountAuth::Password));
  dialog.push_child(checkable(AccessRole::RadioButton, "OAuth sign-in", "mail.setup:auth-oauth",
                              auth_ == AccountAuth::OAuth));
  // The provider sign-in button exists only while OAuth is the chosen method.
  if (auth_ == AccountAuth::OAuth) {
    dialog.push_child(
        focusable(AccessRole::Button, "Sign in with provider", "mail.setup:oauth-sign-in"));
  }
  dialog.push_child(checkable(AccessRole::Switch, "IMAP TLS", "mail.setup:imap-tls", imap_tls_));
  dialog.push_child(checkable(AccessRole::Switch, "SMTP TLS", "mail.setup:smtp-tls", smtp_tls_));

  AccessNode save = focusable(AccessRole::Button, "Save and verify", "mail.setup:save");
  // While a verification runs, Save is both disabled and busy; a discovery alone marks it busy but
  // leaves it pressable.
  save.states().disabled = verification_.has_value();
  save.states().busy = verification_.has_value() || discovery_.has_value();
  dialog.push_child(std::move(save));
  dialog.push_child(focusable(AccessRole::Button, "Cancel", "mail.setup:cancel"));
  // Remove is offered only when the sheet edits an account that already exists.
  if (edits_existing_account()) {
    dialog.push_child(focusable(AccessRole::Button, "Remove account", "mail.setup:remove"));
  }
  // A status message is appended last as a non-assertive live region.
  if (status_) {
    AccessStates states;
    states.live_assertive = false;
    dialog.push_child(AccessNode(AccessRole::Status, *status_).with_states(states));
  }
  return dialog;
}

}  // namespace mail::app
