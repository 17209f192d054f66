#include "doc/document_access.hpp"

#include "base/fatal.hpp"

namespace mail::doc {
namespace {

std::optional<ObjId> object_of_type(const Document& doc, const ObjId& obj, std::string_view key,
                                    zelk_document::ObjType type) {
  auto entry = get_entry(doc, obj, key);
  if (!entry) return std::nullopt;
  const auto* ref = std::get_if<zelk_document::ObjectRef>(&*entry);
  if (!ref || ref->type != type) return std::nullopt;
  return ref->id;
}

ObjId ensure_object(Document& doc, const ObjId& parent, std::string_view key,
                    zelk_document::ObjType type, std::string_view fatal_text) {
  if (auto existing = object_of_type(doc, parent, key, type)) return *existing;
  auto created = doc.put_object(parent, std::string(key), type);
  if (!created) base::fatal(fatal_text);
  return *created;
}

}  // namespace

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
  auto entry = get_entry(doc, obj, key);
  if (!entry) return std::nullopt;
  if (auto* scalar = std::get_if<zelk_document::Scalar>(&*entry)) return std::move(*scalar);
  return std::nullopt;
}

std::optional<std::string> get_string(const Document& doc, const ObjId& obj, std::string_view key) {
  auto scalar = get_scalar(doc, obj, key);
  if (!scalar) return std::nullopt;
  if (auto* text = std::get_if<std::string>(&*scalar)) return std::move(*text);
  return std::nullopt;
}

std::optional<bool> get_bool(const Document& doc, const ObjId& obj, std::string_view key) {
  auto scalar = get_scalar(doc, obj, key);
  if (!scalar) return std::nullopt;
  if (const bool* value = std::get_if<bool>(&*scalar)) return *value;
  return std::nullopt;
}

std::optional<ObjId> get_map(const Document& doc, const ObjId& obj, std::string_view key) {
  return object_of_type(doc, obj, key, zelk_document::ObjType::Map);
}

std::optional<ObjId> get_list(const Document& doc, const ObjId& obj, std::string_view key) {
  return object_of_type(doc, obj, key, zelk_document::ObjType::List);
}

bool put_if_changed(Document& doc, const ObjId& obj, std::string_view key, std::string_view text) {
  if (get_string(doc, obj, key) == text) return false;
  (void)doc.put(obj, std::string(key), zelk_document::text_scalar(std::string(text)));
  return true;
}

bool put_bool_if_changed(Document& doc, const ObjId& obj, std::string_view key, bool value) {
  if (get_bool(doc, obj, key) == value) return false;
  (void)doc.put(obj, std::string(key), zelk_document::bool_scalar(value));
  return true;
}

std::vector<std::string> read_text_list(const Document& doc, const ObjId& list) {
  std::vector<std::string> out;
  const auto length = doc.length(list);
  if (!length) return out;
  for (std::size_t i = 0; i < *length; ++i) {
    auto entry = flatten_get_result(doc.get(list, i));
    if (!entry) continue;
    const auto* scalar = std::get_if<zelk_document::Scalar>(&*entry);
    if (!scalar) continue;
    if (const auto* text = std::get_if<std::string>(scalar)) out.push_back(*text);
  }
  return out;
}

std::vector<std::string> document_key_text(const Document& doc, const ObjId& map) {
  auto keys = doc.keys(map);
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
  return ensure_map(doc, ensure_map(doc, zelk_document::ROOT, kFlagsKey), id);
}

ObjId message_labels(Document& doc, std::string_view id) {
  return ensure_list(doc, message_flags_entry(doc, id), "labels");
}

std::optional<ObjId> find_message_flags(const Document& doc, std::string_view id) {
  const auto flags = get_map(doc, zelk_document::ROOT, kFlagsKey);
  if (!flags) return std::nullopt;
  return get_map(doc, *flags, id);
}

}  // namespace mail::doc
