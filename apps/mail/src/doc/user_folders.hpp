#pragma once
// User folders in the local document: ROOT "folders" maps a folder id to its display name.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/document_access.hpp"

namespace mail::doc {

// Creates the folder, or renames it when the id exists; an empty id does nothing.
void create_folder(Document& doc, std::string_view id, std::string_view name);
// Renames an existing folder; an unknown id does nothing.
void rename_folder(Document& doc, std::string_view id, std::string_view name);
void delete_folder(Document& doc, std::string_view id);
// (id, name) pairs ordered by id bytes; entries whose value is not text, and ids or names that
// are not UTF-8, are skipped.
std::vector<std::pair<std::string, std::string>> list_folders(const Document& doc);

}  // namespace mail::doc
