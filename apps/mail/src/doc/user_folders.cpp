/*
 * Edits and lists the document's ROOT folders map, in which each key is a folder id and each text
 * value is that folder's display name. Writes go through folders_map and put_if_changed. Rename
 * and delete first look the id up with get_entry, so an unknown id never gains or loses an entry.
 * Listing reads through get_map, so a document without the map gives an empty list.
 */
#include "doc/user_folders.hpp"

#include "base/utf8.hpp"

namespace mail::doc {

void create_folder(Document& doc, std::string_view id, std::string_view name) {
  // An empty id would become an empty map key, so it is refused here; rename and delete have no
  // such check.
  if (id.empty()) return;
  put_if_changed(doc, folders_map(doc), id, name);
}

void rename_folder(Document& doc, std::string_view id, std::string_view name) {
  const ObjId folders = folders_map(doc);
  // Without the get_entry test, renaming an unknown id would create that folder.
  if (get_entry(doc, folders, id)) put_if_changed(doc, folders, id, name);
}

void delete_folder(Document& doc, std::string_view id) {
  const ObjId folders = folders_map(doc);
  // The result of remove is discarded; the get_entry test already decided whether there was
  // anything to drop.
  if (get_entry(doc, folders, id)) (void)doc.remove(folders, std::string(id));
}

std::vector<std::pair<std::string, std::string>> list_folders(const Document& doc) {
  std::vector<std::pair<std::string, std::string>> out;
  const auto folders = get_map(doc, zelk_document::ROOT, kFoldersKey);
  if (!folders) return out;
  // Keys come back in byte order already.
  for (std::string& id : document_key_text(doc, *folders)) {
    // Ids are used as they are stored, so a key that is not valid UTF-8 is skipped rather than
    // repaired.
    if (!base::utf8::is_valid(id)) continue;
    if (auto name = get_string(doc, *folders, id))
      out.emplace_back(std::move(id), std::move(*name));
  }
  return out;
}

}  // namespace mail::doc
