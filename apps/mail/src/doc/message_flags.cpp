/*
 * Keeps per-message flags in ROOT "flags" / id and presence and purge marks in ROOT "messages" /
 * id. Readers go through find_message_flags or find_message_entry and never create anything.
 * Setters go through message_flags_entry, which creates the path, and through put_if_changed, so
 * writing an equal value changes nothing. Once a purge mark is set, mark_message_present does
 * nothing and is_message_present gives false.
 */
#include "doc/message_flags.hpp"

namespace mail::doc {
namespace {

constexpr std::string_view kRead = "read";
constexpr std::string_view kStarred = "starred";
constexpr std::string_view kFolder = "folder";
constexpr std::string_view kPresent = "present";
constexpr std::string_view kPurged = "purged";

// Read-only lookup of ROOT "messages" / id; nullopt when either map is missing or is not a map.
std::optional<ObjId> find_message_entry(const Document& doc, std::string_view id) {
  const auto messages = get_map(doc, zelk_document::ROOT, kMessagesKey);
  if (!messages) return std::nullopt;
  return get_map(doc, *messages, id);
}

}  // namespace

std::optional<bool> message_read(const Document& doc, std::string_view id) {
  const auto entry = find_message_flags(doc, id);
  // Absent when there is no flags entry, or when its "read" key is missing or is not a bool.
  return entry ? get_bool(doc, *entry, kRead) : std::nullopt;
}

std::optional<bool> message_starred(const Document& doc, std::string_view id) {
  const auto entry = find_message_flags(doc, id);
  return entry ? get_bool(doc, *entry, kStarred) : std::nullopt;
}

std::optional<FolderRole> message_folder(const Document& doc, std::string_view id) {
  const auto entry = find_message_flags(doc, id);
  return entry ? entry_folder(doc, *entry) : std::nullopt;
}

std::optional<FolderRole> entry_folder(const Document& doc, const ObjId& entry) {
  const auto key = get_string(doc, entry, kFolder);
  const auto role = key ? parse_folder_role(*key) : std::nullopt;
  // Starred is a view over the folders; a message stored there is in none of them.
  if (role == FolderRole::Starred) return std::nullopt;
  return role;
}

void set_message_read(Document& doc, std::string_view id, bool read) {
  put_if_changed(doc, message_flags_entry(doc, id), kRead, read);
}

void set_message_starred(Document& doc, std::string_view id, bool starred) {
  put_if_changed(doc, message_flags_entry(doc, id), kStarred, starred);
}

void set_message_folder(Document& doc, std::string_view id, FolderRole folder) {
  put_if_changed(doc, message_flags_entry(doc, id), kFolder, folder_key(folder));
}

void add_message_label(Document& doc, std::string_view id, std::string_view label) {
  // An empty label is never stored.
  if (label.empty()) return;
  const ObjId labels = message_labels(doc, id);
  // Only text entries that are valid UTF-8 are compared, since read_text_list skips the rest.
  for (const std::string& existing : read_text_list(doc, labels)) {
    if (existing == label) return;
  }
  const auto length = doc.length(labels);
  // When the list length cannot be read, the label is not added.
  if (!length) return;
  (void)doc.insert(labels, *length, zelk_document::text_scalar(std::string(label)));
}

void remove_message_label(Document& doc, std::string_view id, std::string_view label) {
  const ObjId labels = message_labels(doc, id);
  const auto length = doc.length(labels);
  if (!length) return;
  // From the end, so that each removal leaves the indexes still to visit in place.
  for (std::size_t i = *length; i-- > 0;) {
    auto entry = flatten_get_result(doc.get(labels, i));
    if (!entry) continue;
    const auto* scalar = std::get_if<zelk_document::Scalar>(&*entry);
    const auto* text = scalar ? std::get_if<std::string>(scalar) : nullptr;
    // Every matching entry is removed, not just the first. The raw text is compared without the
    // UTF-8 check that read_text_list applies.
    if (text && *text == label) (void)doc.remove(labels, i);
  }
}

void mark_message_present(Document& doc, std::string_view id) {
  if (id.empty()) return;
  const ObjId entry = ensure_map(doc, messages_map(doc), id);
  // Comparing with == true treats a missing or non-bool "purged" as not purged. A purged message
  // gets neither a "present" mark nor a flags entry.
  if (get_bool(doc, entry, kPurged) == true) return;
  put_if_changed(doc, entry, kPresent, true);
  // The result is discarded; the call only makes sure ROOT "flags" / id exists.
  message_flags_entry(doc, id);
}

void mark_message_purged(Document& doc, std::string_view id) {
  const ObjId entry = ensure_map(doc, messages_map(doc), id);
  put_if_changed(doc, entry, kPurged, true);
  // Both marks are written, so the message reads as gone whether a check looks at "purged" or at
  // "present".
  put_if_changed(doc, entry, kPresent, false);
}

bool is_message_present(const Document& doc, std::string_view id) {
  if (const auto entry = find_message_entry(doc, id)) {
    if (get_bool(doc, *entry, kPurged) == true) return false;
    return get_bool(doc, *entry, kPresent) == true;
  }
  // Without a "messages" entry, a flags entry alone counts as present.
  return find_message_flags(doc, id).has_value();
}

bool removed_in_document(const Document& doc, const MailMessage& message) {
  const auto entry = find_message_entry(doc, message.id.to_string());
  if (!entry) return false;
  // A missing "present" key does not count as removed, because nullopt == false is false; only an
  // explicit false drops the message.
  return get_bool(doc, *entry, kPurged) == true || get_bool(doc, *entry, kPresent) == false;
}

}  // namespace mail::doc
