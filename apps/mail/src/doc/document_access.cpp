/*
 * Implements the document helpers used throughout the mail code. Reads look up a key in a map and
 * keep the value only when it is of the wanted kind, so a missing key, a value of another kind,
 * text that is not UTF-8 and a read error all come back absent. Writes first compare with what is
 * stored and write only when it differs, so saving unchanged values leaves the document untouched.
 * ensure_map and ensure_list reuse an object of the right type under a key and otherwise put a new
 * one there; the message helpers chain them from ROOT to build the "flags" / id / "labels" path on
 * demand.
 */
#include "doc/document_access.hpp"

#include "base/utf8.hpp"

#include "base/fatal.hpp"

namespace mail::doc {
namespace {

// A pointer to the id of the object under the key, borrowed from the document. It is null when the
// key is missing, holds a scalar, or holds an object of another type.
const ObjId* find_object(const Document& doc, const ObjId& obj, std::string_view key,
                         zelk_document::ObjType type) {
  const zelk_document::Value* entry = doc.find_in_map(obj, key);
  const auto* ref = entry ? std::get_if<zelk_document::ObjectRef>(entry) : nullptr;
  return ref && ref->type == type ? &ref->id : nullptr;
}

// Copies the id that find_object found, so the result stays usable after later writes.
std::optional<ObjId> object_of_type(const Document& doc, const ObjId& obj, std::string_view key,
                                    zelk_document::ObjType type) {
  const ObjId* found = find_object(doc, obj, key, type);
  if (!found) return std::nullopt;
  return *found;
}

// The scalar under a map key, or null; reads without copying.
const zelk_document::Scalar* scalar_at(const Document& doc, const ObjId& obj,
                                       std::string_view key) {
  const zelk_document::Value* entry = doc.find_in_map(obj, key);
  return entry ? std::get_if<zelk_document::Scalar>(entry) : nullptr;
}

// Reuses an object of the same type under the key. Otherwise put_object writes a new one,
// replacing whatever the key held, such as a scalar or an object of the other type. A failed
// put_object ends the program with fatal_text.
ObjId ensure_object(Document& doc, const ObjId& parent, std::string_view key,
                    zelk_document::ObjType type, std::string_view fatal_text) {
  if (auto existing = object_of_type(doc, parent, key, type)) return *existing;
  auto created = doc.put_object(parent, std::string(key), type);
  if (!created) base::fatal(fatal_text);
  return *created;
}

}  // namespace

// A read error and an absent entry both come out as the same nullopt.
std::optional<zelk_document::Value> flatten_get_result(
    std::expected<std::optional<zelk_document::Value>, std::string> result) {
  if (!result) return std::nullopt;
  return std::move(*result);
}

std::optional<zelk_document::Value> get_entry(const Document& doc, const ObjId& obj,
                                              std::string_view key) {
  return flatten_get_result(doc.get(obj, std::string(key)));
}

std::optional<zelk_document::Scalar> get_scalar(const Document& doc, const ObjId& obj,
                                                std::string_view key) {
  const zelk_document::Scalar* scalar = scalar_at(doc, obj, key);
  if (!scalar) return std::nullopt;
  return *scalar;
}

std::optional<std::string> get_string(const Document& doc, const ObjId& obj, std::string_view key) {
  const zelk_document::Scalar* scalar = scalar_at(doc, obj, key);
  const auto* text = scalar ? std::get_if<std::string>(scalar) : nullptr;
  // Invalid UTF-8 reads the same as a missing key, so callers cannot tell the two apart.
  if (!text || !base::utf8::is_valid(*text)) return std::nullopt;
  return *text;
}

std::optional<bool> get_bool(const Document& doc, const ObjId& obj, std::string_view key) {
  const zelk_document::Scalar* scalar = scalar_at(doc, obj, key);
  const bool* value = scalar ? std::get_if<bool>(scalar) : nullptr;
  if (!value) return std::nullopt;
  return *value;
}

std::optional<ObjId> get_map(const Document& doc, const ObjId& obj, std::string_view key) {
  return object_of_type(doc, obj, key, zelk_document::ObjType::Map);
}

std::optional<ObjId> get_list(const Document& doc, const ObjId& obj, std::string_view key) {
  return object_of_type(doc, obj, key, zelk_document::ObjType::List);
}

const ObjId* find_map(const Document& doc, const ObjId& obj, std::string_view key) {
  return find_object(doc, obj, key, zelk_document::ObjType::Map);
}

const ObjId* find_list(const Document& doc, const ObjId& obj, std::string_view key) {
  return find_object(doc, obj, key, zelk_document::ObjType::List);
}

bool put_if_changed(Document& doc, const ObjId& obj, std::string_view key, std::string_view text) {
  const zelk_document::Scalar* current = scalar_at(doc, obj, key);
  const auto* stored = current ? std::get_if<std::string>(current) : nullptr;
  // A stored value of another kind, such as a bool under the same key, counts as different and is
  // overwritten with text.
  if (stored && *stored == text) return false;
  (void)doc.put(obj, std::string(key), zelk_document::text_scalar(std::string(text)));
  return true;
}

bool put_bool_if_changed(Document& doc, const ObjId& obj, std::string_view key, bool value) {
  // get_bool gives nullopt for a missing key or a value that is not a bool. An empty optional
  // never equals a bool, so both of those cases write.
  if (get_bool(doc, obj, key) == value) return false;
  (void)doc.put(obj, std::string(key), zelk_document::bool_scalar(value));
  return true;
}

std::vector<std::string> read_text_list(const Document& doc, const ObjId& list) {
  std::vector<std::string> out;
  const auto length = doc.length(list);
  // A list whose length cannot be read gives an empty result.
  if (!length) return out;
  for (std::size_t i = 0; i < *length; ++i) {
    // Entries that fail to read, hold an object, hold a scalar that is not text or hold text that
    // is not UTF-8 are skipped. For example, ["a", true, "b"] gives {"a", "b"}.
    auto entry = flatten_get_result(doc.get(list, i));
    if (!entry) continue;
    const auto* scalar = std::get_if<zelk_document::Scalar>(&*entry);
    if (!scalar) continue;
    const auto* text = std::get_if<std::string>(scalar);
    if (text && base::utf8::is_valid(*text)) out.push_back(*text);
  }
  return out;
}

std::vector<std::string> document_key_text(const Document& doc, const ObjId& map) {
  auto keys = doc.keys(map);
  // A read error gives an empty vector, the same result as an empty map.
  if (!keys) return {};
  return std::move(*keys);
}

ObjId ensure_map(Document& doc, const ObjId& parent, std::string_view key) {
  return ensure_object(doc, parent, key, zelk_document::ObjType::Map, "put_object map never fails");
}

ObjId ensure_list(Document& doc, const ObjId& parent, std::string_view key) {
  return ensure_object(doc, parent, key, zelk_document::ObjType::List,
                       "put_object list never fails");
}

ObjId messages_map(Document& doc) {
  return ensure_map(doc, zelk_document::ROOT, kMessagesKey);
}

ObjId folders_map(Document& doc) {
  return ensure_map(doc, zelk_document::ROOT, kFoldersKey);
}

ObjId message_flags_entry(Document& doc, std::string_view id) {
  // The inner ensure_map creates ROOT "flags" first, then the id map under it; on a document with
  // neither, both are created.
  return ensure_map(doc, ensure_map(doc, zelk_document::ROOT, kFlagsKey), id);
}

ObjId message_labels(Document& doc, std::string_view id) {
  return ensure_list(doc, message_flags_entry(doc, id), "labels");
}

std::optional<ObjId> find_message_flags(const Document& doc, std::string_view id) {
  // Read-only: a missing "flags" entry, or one that is not a map, ends the lookup without writing
  // anything.
  const auto flags = get_map(doc, zelk_document::ROOT, kFlagsKey);
  if (!flags) return std::nullopt;
  return get_map(doc, *flags, id);
}

}  // namespace mail::doc
