#include "doc/store_bridge.hpp"

#include "doc/message_flags.hpp"

namespace mail::doc {

void seed_message_flags(Document& doc, const MailMessage& message) {
  const std::string id = message.id.to_string();
  mark_message_present(doc, id);
  if (!message_read(doc, id)) set_message_read(doc, id, message.read);
  if (!message_starred(doc, id)) set_message_starred(doc, id, message.starred);
  if (!message_folder(doc, id)) set_message_folder(doc, id, message.folder);
}

void apply_local_flags(const Document& doc, MailStore& store) {
  std::vector<base::Uuid> dropped;
  for (const base::Uuid& id : store.order()) {
    const MailMessage* message = store.get(id);
    if (message && removed_in_document(doc, *message)) dropped.push_back(id);
  }
  for (const base::Uuid& id : dropped) store.remove(id);

  const auto flags = get_map(doc, zelk_document::ROOT, kFlagsKey);
  if (!flags) return;
  const std::vector<base::Uuid> ids = store.order();
  for (const base::Uuid& id : ids) {
    const MailMessage* current = store.get(id);
    if (!current) continue;
    const std::string key = id.to_string();
    const auto entry = get_map(doc, *flags, key);
    if (!entry) continue;
    MailMessage updated = *current;
    if (auto read = get_bool(doc, *entry, "read")) updated.read = *read;
    if (auto starred = get_bool(doc, *entry, "starred")) updated.starred = *starred;
    if (auto folder = message_folder(doc, key)) updated.folder = *folder;
    if (auto labels = get_list(doc, *entry, "labels"))
      updated.labels = read_text_list(doc, *labels);
    const bool changed = updated.read != current->read || updated.starred != current->starred ||
                         updated.folder != current->folder || updated.labels != current->labels;
    if (changed) store.upsert(std::move(updated));
  }
}

}  // namespace mail::doc
