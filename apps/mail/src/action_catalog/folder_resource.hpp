#pragma once
// Folder resources: the seven role folders (with the current draft under Drafts) and the user
// folders of the local document. Stateless; also called by the search provider's open.
#include <string>

#include "actions/resource.hpp"
#include "records/folder_role.hpp"

namespace mail::action_catalog {

// "mail.folder:<key>" with "open"; Drafts with a draft adds "discard-draft" and the child
// "mail.draft:current".
zelk_actions::Resource folder_resource(FolderRole role, bool has_draft);

// "mail.draft:current" with "open" and "discard".
zelk_actions::Resource draft_resource();

// "mail.folder:<id>" titled with the name as stored, with "rename" and "delete-folder".
zelk_actions::Resource user_folder_resource(const std::string& id, const std::string& name);

}  // namespace mail::action_catalog
