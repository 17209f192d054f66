/*
 * Builds the root "mail.mailbox" resource and the handlers that turn action inputs into encoded
 * mail payloads. All id-list actions go through ids_action, which pairs a JSON schema bounding the
 * "ids" array with a handler that filters the raw argument through accept_action_id before making
 * the MailAction. Refresh and invitation are effect operations with contracts, marked unavailable
 * when the snapshot is not connected. Folder creation takes text input and mints a new UUID on
 * each invocation.
 */
#include "action_catalog/mailbox_resource.hpp"

#include <algorithm>

#include "action_catalog/declarations.hpp"
#include "action_catalog/payloads.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"
#include "mail_actions/bounds.hpp"
#include "records/text_trim.hpp"

namespace mail::action_catalog {
namespace {

using zelk_actions::ActionArgs;
using zelk_actions::ActionClass;
using zelk_actions::ActionParam;
using zelk_actions::ActionSpec;
using zelk_actions::EncodedAction;

constexpr std::string_view kIdsPlaceholder = "message ids…";

// The schema states the same bounds accept_action_id enforces. The handler checks them again
// itself and skips bad entries instead of rejecting the call. For example, "  " passes minLength
// but is dropped once trimmed.
base::json::Value ids_schema() {
  base::json::Value items = base::json::Value::object();
  items["type"] = "string";
  items["minLength"] = 1;
  items["maxLength"] = actions::kMaxIdChars;
  base::json::Value schema = base::json::Value::object();
  schema["minItems"] = 1;
  schema["maxItems"] = actions::kMaxActionIds;
  schema["items"] = std::move(items);
  return schema;
}

// `make` gets the already-filtered ids and is copied into the handler, so the spec owns it. If
// every entry is filtered out, `make` is still called with an empty list.
template <class MakeAction>
ActionSpec ids_action(std::string id, std::string title, std::string description, MakeAction make) {
  ActionSpec spec = zelk_actions::resource::derive_input(
      std::move(id), std::move(title), ActionClass::DocumentChange, [make](const ActionArgs& args) {
        return mail_action_payload(make(action_ids_argument(args)));
      });
  spec.with_placeholder(std::string(kIdsPlaceholder))
      .with_param(ActionParam::array("ids", std::move(description)).with_schema(ids_schema()));
  return spec;
}

// Needs network. Without a connection the spec is still listed, but flagged unavailable under
// kOfflineCode, so callers see why instead of missing it.
ActionSpec refresh_action(bool connected) {
  ActionSpec spec = encode_mail_effect_spec("refresh", "Refresh current folder",
                                            operation::RefreshCurrentFolder{});
  spec.with_contract({.tags = {"network", "mail", "refresh"},
                      .kind = std::nullopt,
                      .needs_network = true,
                      .needs_confirmation = false,
                      .sensitive = false});
  if (!connected) {
    spec.unavailable_because(std::string(kOfflineCode), "No connected mail account is available");
  }
  return spec;
}

// Document change from typed text; local-first like the encoded document changes.
ActionSpec new_folder_action() {
  ActionSpec spec = zelk_actions::resource::text_input("new-folder", "New folder", "Name",
                                                       "folder name…", new_folder_handler);
  spec.with_local_first();
  return spec;
}

// The payload kind is set explicitly because this spec comes from derive_input, not from the
// encoding helpers that set it. The contract asks for confirmation and marks the result sensitive.
ActionSpec invitation_action(bool connected) {
  ActionSpec spec = zelk_actions::resource::derive_input(
      "prepare-calendar-invitation", "Prepare calendar invitation", ActionClass::EffectOperation,
      invitation_handler);
  spec.with_payload_kind(std::string(kMailOperationKind))
      .with_placeholder("recipient, subject and calendar payload")
      .with_param(ActionParam::text("to", "Invitation recipient"))
      .with_param(ActionParam::text("subject", "Invitation subject"))
      .with_param(ActionParam::text("body", "Plain-text invitation message"))
      .with_param(ActionParam::text("calendar_ics", "Bounded text/calendar METHOD:REQUEST payload"))
      .with_contract({.tags = {"mail", "calendar", "invitation", "device-local-sensitive"},
                      .kind = "mail.draft",
                      .needs_network = true,
                      .needs_confirmation = true,
                      .sensitive = true});
  if (!connected) {
    spec.unavailable_because(std::string(kOfflineCode),
                             "Connect a Mail account before preparing an invitation");
  }
  return spec;
}

}  // namespace

// The checks run in order: non-string or full list, then invalid UTF-8, then empty or too long
// after trimming, then duplicate. For example, ["a", " a ", "", 5] yields ["a"]: " a " trims to a
// duplicate, "" trims to empty, and 5 is not a string.
void accept_action_id(std::vector<std::string>& ids, const base::json::Value& value) {
  if (!value.is_string() || ids.size() >= actions::kMaxActionIds) return;
  const std::string& raw = value.get_ref<const std::string&>();
  // Validity is checked on the raw text before trim and count run on it.
  if (!base::utf8::is_valid(raw)) return;
  const std::string_view id = base::unicode::trim(raw);
  if (id.empty() || base::utf8::count(id) > actions::kMaxIdChars) return;
  // The comparison is between trimmed forms, so ids that differ only in surrounding spaces count
  // as one.
  if (std::ranges::find(ids, id) != ids.end()) return;
  ids.emplace_back(id);
}

// Values are folded in argument order, so when more than kMaxActionIds valid ids arrive, the first
// ones are kept and the rest are dropped.
std::vector<std::string> action_ids_argument(const ActionArgs& args) {
  std::vector<std::string> ids;
  for (const base::json::Value& value : args.array("ids")) accept_action_id(ids, value);
  return ids;
}

// Each call draws a new v4 UUID, so two creations with the same name give two distinct folders.
// The name is only trimmed here.
EncodedAction new_folder_handler(std::string_view name) {
  return mail_action_payload(
      create_folder_payload(base::Uuid::new_v4().to_string(), std::string(trim_text(name))));
}

EncodedAction invitation_handler(const ActionArgs& args) {
  return invitation_payload(args.text("to").value_or(""), args.text("subject").value_or(""),
                            args.text("body").value_or(""), args.text("calendar_ics").value_or(""));
}

// The root's title is the snapshot's name, the default "Mailbox" when no account supplied one.
zelk_actions::Resource mailbox_actions(const MailboxSnapshot& snapshot) {
  zelk_actions::Resource root("mail.mailbox", "mail.mailbox", snapshot.name);
  root.with_action(
      encode_mail_operation_spec("compose", "Compose message", operation::ComposeNew{}));
  // The moves and read marks are local-first. Purge is marked destructive and gets no local-first
  // hint.
  root.with_action(ids_action("archive-messages", "Archive messages",
                              "Stable ids of loaded messages to archive together",
                              [](std::vector<std::string> ids) {
                                return move_payload(std::move(ids), FolderRole::Archive);
                              })
                       .with_local_first());
  root.with_action(ids_action("move-messages-to-trash", "Move messages to Trash",
                              "Stable ids of loaded messages to move to Trash together",
                              [](std::vector<std::string> ids) {
                                return move_payload(std::move(ids), FolderRole::Trash);
                              })
                       .with_local_first());
  root.with_action(ids_action("mark-messages-read", "Mark messages read",
                              "Stable ids of loaded messages to mark read together",
                              [](std::vector<std::string> ids) -> MailAction {
                                return action::SetRead{std::move(ids), true};
                              })
                       .with_local_first());
  root.with_action(ids_action("mark-messages-unread", "Mark messages unread",
                              "Stable ids of loaded messages to mark unread together",
                              [](std::vector<std::string> ids) -> MailAction {
                                return action::SetRead{std::move(ids), false};
                              })
                       .with_local_first());
  root.with_action(ids_action("purge-trashed-messages", "Delete trashed messages permanently",
                              "Stable ids of messages already in Trash to delete permanently",
                              [](std::vector<std::string> ids) -> MailAction {
                                return action::Purge{std::move(ids)};
                              })
                       .destructive());
  root.with_action(refresh_action(snapshot.connected));
  root.with_action(new_folder_action());
  root.with_action(invitation_action(snapshot.connected));
  return root;
}

}  // namespace mail::action_catalog
