#include "doc/store_bridge.hpp"

#include "base/utf8.hpp"

#include "doc/message_flags.hpp"

namespace mail::doc {

void seed_message_flags(Document& doc, const MailMessage& message) {
  const std::string id = message.id.to_string();
  mark_message_present(doc, id);
  if (!message_read(doc, id)) set_message_read(doc, id, message.read);
  if (!message_starred(doc, id)) set_message_starred(doc, id, message.starred);
  if (!message_folder(doc, id)) set_message_folder(doc, id, message.folder);
}

namespace {

// Whether the text entries of a list, in order, equal `labels`; other entries are skipped as
// read_text_list skips them.
bool text_list_equals(const Document& doc, const ObjId& list,
                      const std::vector<std::string>& labels) {
  std::size_t matched = 0;
  const auto length = doc.length(list);
  if (!length) return labels.empty();
  for (std::size_t i = 0; i < *length; ++i) {
    const zelk_document::Value* entry = doc.find_in_list(list, i);
    const auto* scalar = entry ? std::get_if<zelk_document::Scalar>(entry) : nullptr;
    const auto* text = scalar ? std::get_if<std::string>(scalar) : nullptr;
    if (!text || !base::utf8::is_valid(*text)) continue;
    if (matched == labels.size() || labels[matched] != *text) return false;
    ++matched;
  }
  return matched == labels.size();
}

}  // namespace

void apply_local_flags(const Document& doc, MailStore& store) {
  // Runs every frame: lookups borrow from the document instead of copying.
  std::vector<base::Uuid> dropped;
  if (const ObjId* messages = find_map(doc, zelk_document::ROOT, kMessagesKey)) {
    for (const base::Uuid& id : store.order()) {
      const ObjId* entry = find_map(doc, *messages, id.to_string());
      if (entry &&
          (get_bool(doc, *entry, "purged") == true || get_bool(doc, *entry, "present") == false)) {
        dropped.push_back(id);
      }
    }
  }
  for (const base::Uuid& id : dropped) store.remove(id);

  const ObjId* flags = find_map(doc, zelk_document::ROOT, kFlagsKey);
  if (!flags) return;
  // Replacing a loaded message keeps the order as it is, so the order is walked in place.
  for (std::size_t i = 0; i < store.order().size(); ++i) {
    const base::Uuid id = store.order()[i];
    const MailMessage* current = store.get(id);
    if (!current) continue;
    const ObjId* entry = find_map(doc, *flags, id.to_string());
    if (!entry) continue;
    const bool read = get_bool(doc, *entry, "read").value_or(current->read);
    const bool starred = get_bool(doc, *entry, "starred").value_or(current->starred);
    FolderRole folder = current->folder;
    if (const auto key = get_string(doc, *entry, "folder")) {
      if (const auto role = parse_folder_role(*key)) folder = *role;
    }
    const ObjId* labels = find_list(doc, *entry, "labels");
    const bool labels_changed = labels && !text_list_equals(doc, *labels, current->labels);
    // Copying a message copies its bodies: only a message that changed is copied.
    if (read == current->read && starred == current->starred && folder == current->folder &&
        !labels_changed) {
      continue;
    }
    MailMessage updated = *current;
    updated.read = read;
    updated.starred = starred;
    updated.folder = folder;
    if (labels) updated.labels = read_text_list(doc, *labels);
    store.upsert(std::move(updated));
  }
}

}  // namespace mail::doc
