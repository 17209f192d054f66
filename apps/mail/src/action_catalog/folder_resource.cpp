/*
 * Builds folder resources for the catalogue: role folders keyed by folder_key, the current-draft
 * resource nested under Drafts, and user folders keyed by their stored id. Most actions are specs
 * encoded when the resource is built. The exception is "rename", whose payload is built later from
 * the typed text by a lambda that holds its own copy of the folder id.
 */
#include "action_catalog/folder_resource.hpp"

#include <fmt/core.h>

#include "action_catalog/declarations.hpp"
#include "action_catalog/payloads.hpp"
#include "records/text_trim.hpp"

namespace mail::action_catalog {

zelk_actions::Resource draft_resource() {
  // The id is the fixed "mail.draft:current", so at most one draft resource is addressable at a
  // time.
  zelk_actions::Resource draft("mail.draft:current", "mail.draft", "Current draft");
  draft.with_action(
      encode_mail_operation_spec("open", "Continue editing", operation::RevealDraft{}));
  draft.with_action(
      encode_mail_action_spec("discard", "Discard draft", action::DiscardDraft{}).destructive());
  return draft;
}

zelk_actions::Resource folder_resource(FolderRole role, bool has_draft) {
  // The same key names both the resource id and the reveal target, so "mail.folder:<key>" and the
  // folder that "open" reveals always agree.
  const std::string key(folder_key(role));
  zelk_actions::Resource folder(fmt::format("mail.folder:{}", key), "mail.folder",
                                std::string(folder_display_name(role)));
  folder.with_action(
      encode_mail_operation_spec("open", "Open folder", operation::RevealFolder{key}));
  // Both conditions are needed. For example, Drafts with has_draft false gets only "open". With a
  // draft, the same DiscardDraft action appears twice: as "discard-draft" on the folder and as
  // "discard" on the child.
  if (role == FolderRole::Drafts && has_draft) {
    folder.with_action(
        encode_mail_action_spec("discard-draft", "Discard draft", action::DiscardDraft{})
            .destructive());
    folder.with_child(draft_resource());
  }
  return folder;
}

zelk_actions::Resource user_folder_resource(const std::string& id, const std::string& name) {
  zelk_actions::Resource folder(fmt::format("mail.folder:{}", id), "mail.folder", name);
  folder.with_action(
      zelk_actions::resource::text_input("rename", "Rename folder", "Name", "folder name…",
                                         [id](std::string_view value) {
                                           return mail_action_payload(rename_folder_payload(
                                               id, std::string(trim_text(value))));
                                         })
          .with_local_first());
  folder.with_action(
      encode_mail_action_spec("delete-folder", "Delete folder", delete_folder_payload(id))
          .destructive());
  return folder;
}

}  // namespace mail::action_catalog
