#include "doc/store_bridge.hpp"

#include <algorithm>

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

// Brings one loaded message in line with the document: dropped when its "messages" entry says
// purged or not present, else given the flags entry's read, starred, folder and labels.
void lay_over(const Document& doc, MailStore& store, const base::Uuid& id, const ObjId* messages,
              const ObjId* flags) {
  const MailMessage* current = store.get(id);
  if (!current) return;
  const std::string text = id.to_string();
  if (messages) {
    const ObjId* entry = find_map(doc, *messages, text);
    if (entry &&
        (get_bool(doc, *entry, "purged") == true || get_bool(doc, *entry, "present") == false)) {
      store.remove(id);
      return;
    }
  }
  const ObjId* entry = flags ? find_map(doc, *flags, text) : nullptr;
  if (!entry) return;
  const bool read = get_bool(doc, *entry, "read").value_or(current->read);
  const bool starred = get_bool(doc, *entry, "starred").value_or(current->starred);
  const FolderRole folder = entry_folder(doc, *entry).value_or(current->folder);
  const ObjId* labels = find_list(doc, *entry, "labels");
  const bool labels_changed = labels && !text_list_equals(doc, *labels, current->labels);
  // Copying a message copies its bodies: only a message that changed is copied.
  if (read == current->read && starred == current->starred && folder == current->folder &&
      !labels_changed) {
    return;
  }
  MailMessage updated = *current;
  updated.read = read;
  updated.starred = starred;
  updated.folder = folder;
  if (labels) updated.labels = read_text_list(doc, *labels);
  store.upsert(std::move(updated));
}

// The loaded messages whose document entries or whose store entries changed since the overlay
// last ran over this store; none when that cannot be told and every message is laid over again.
std::optional<std::vector<base::Uuid>> changed_since_last_overlay(const Document& doc,
                                                                  const MailStore& store) {
  const std::optional<OverlayMark>& mark = store.overlay_mark();
  if (!mark) return std::nullopt;
  const auto touches = doc.touched_since({mark->document_instance, mark->document_version});
  if (!touches) return std::nullopt;
  auto ids = store.changed_since(mark->store_revision);
  if (!ids) return std::nullopt;
  for (const Document::Touch& touch : *touches) {
    if (touch.root_key != kFlagsKey && touch.root_key != kMessagesKey) continue;
    // The whole "flags" or "messages" map was put or deleted.
    if (!touch.entry_key) return std::nullopt;
    if (const auto id = base::Uuid::parse(*touch.entry_key)) ids->push_back(*id);
  }
  return ids;
}

// Only a message with an entry under "messages" or "flags" is changed by laying the document
// over it. While the document holds fewer entries than the store has messages (the first frames
// of a large mailbox, seeded over later frames), walking the entries is the shorter way: the ids
// they name, each once. None when the store is the shorter walk or a map cannot be read.
std::optional<std::vector<base::Uuid>> entry_ids(const Document& doc, const ObjId* messages,
                                                 const ObjId* flags, std::size_t loaded) {
  std::size_t count = 0;
  for (const ObjId* map : {messages, flags}) {
    if (!map) continue;
    const auto length = doc.length(*map);
    if (!length) return std::nullopt;
    count += *length;
  }
  if (count >= loaded) return std::nullopt;
  std::vector<base::Uuid> ids;
  ids.reserve(count);
  for (const ObjId* map : {messages, flags}) {
    if (!map) continue;
    auto keys = doc.keys(*map);
    if (!keys) return std::nullopt;
    for (const std::string& key : *keys) {
      // The store's walk looks entries up by the id's own text form: a key in another form
      // (upper case) names no loaded message there, and none here.
      const auto id = base::Uuid::parse(key);
      if (id && id->to_string() == key) ids.push_back(*id);
    }
  }
  std::ranges::sort(ids);
  const auto [first, last] = std::ranges::unique(ids);
  ids.erase(first, last);
  return ids;
}

}  // namespace

void apply_local_flags(const Document& doc, MailStore& store) {
  // Runs every frame: a frame where neither side changed costs nothing, and otherwise only the
  // messages touched since the last run are laid over again. Lookups borrow from the document.
  const Document::Stamp stamp = doc.stamp();
  const OverlayMark current{stamp.instance, stamp.version, store.revision()};
  if (store.overlay_mark() == current) return;
  const ObjId* messages = find_map(doc, zelk_document::ROOT, kMessagesKey);
  const ObjId* flags = find_map(doc, zelk_document::ROOT, kFlagsKey);
  if (auto changed = changed_since_last_overlay(doc, store)) {
    for (const base::Uuid& id : *changed) lay_over(doc, store, id, messages, flags);
  } else if (auto entries = entry_ids(doc, messages, flags, store.size())) {
    for (const base::Uuid& id : *entries) lay_over(doc, store, id, messages, flags);
  } else {
    // Laying one message over changes no other, so the order of the walk does not matter; the
    // copy is walked because removals change the order.
    const std::vector<base::Uuid> order = store.order();
    for (const base::Uuid& id : order) lay_over(doc, store, id, messages, flags);
  }
  store.set_overlay_mark({stamp.instance, stamp.version, store.revision()});
}

}  // namespace mail::doc
