#pragma once
// Reading and writing the local mailbox document by its rules: a missing step, a value of
// another kind or a read error is absent; a scalar is written only when the key does not hold an
// equal one already; a map or list under a key is reused when it is one and replaced otherwise.
// UI thread only, on the document the toolkit lends.
#include <concepts>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/document.hpp"

namespace mail::doc {

using zelk_document::Document;
using zelk_document::ObjId;

inline constexpr std::string_view kFlagsKey = "flags";
inline constexpr std::string_view kMessagesKey = "messages";
inline constexpr std::string_view kFoldersKey = "folders";
inline constexpr std::string_view kDraftKey = "draft";

// One entry, with a read error taken as absent.
std::optional<zelk_document::Value> flatten_get_result(
    std::expected<std::optional<zelk_document::Value>, std::string> result);
std::optional<zelk_document::Value> get_entry(const Document& doc, const ObjId& obj,
                                              std::string_view key);

std::optional<zelk_document::Scalar> get_scalar(const Document& doc, const ObjId& obj,
                                                std::string_view key);
// Text that is not UTF-8 (a damaged or foreign document) reads as absent: every text read here
// may end up in JSON, which cannot carry it.
std::optional<std::string> get_string(const Document& doc, const ObjId& obj, std::string_view key);
std::optional<bool> get_bool(const Document& doc, const ObjId& obj, std::string_view key);
// The map under the key, absent when there is none or something else is there.
std::optional<ObjId> get_map(const Document& doc, const ObjId& obj, std::string_view key);
std::optional<ObjId> get_list(const Document& doc, const ObjId& obj, std::string_view key);
// The same lookups without copying the id: null when absent; valid until the next write.
const ObjId* find_map(const Document& doc, const ObjId& obj, std::string_view key);
const ObjId* find_list(const Document& doc, const ObjId& obj, std::string_view key);

// Put-if-changed; true when it wrote. A failed write is ignored.
bool put_if_changed(Document& doc, const ObjId& obj, std::string_view key, std::string_view text);
bool put_bool_if_changed(Document& doc, const ObjId& obj, std::string_view key, bool value);
// The boolean form; a template so that a string literal never converts to it.
template <class B>
requires std::same_as<B, bool>
bool put_if_changed(Document& doc, const ObjId& obj, std::string_view key, B value) {
  return put_bool_if_changed(doc, obj, key, value);
}

// The text scalars of a list in order; other entries, and text that is not UTF-8, are skipped.
std::vector<std::string> read_text_list(const Document& doc, const ObjId& list);
// The keys of a map in byte order; nothing on a read error.
std::vector<std::string> document_key_text(const Document& doc, const ObjId& map);

// Ensure-map and ensure-list under a key of a map that exists.
ObjId ensure_map(Document& doc, const ObjId& parent, std::string_view key);
ObjId ensure_list(Document& doc, const ObjId& parent, std::string_view key);

ObjId messages_map(Document& doc);
ObjId folders_map(Document& doc);
// ROOT "flags" / id, creating "flags" too.
ObjId message_flags_entry(Document& doc, std::string_view id);
// The "labels" list of ROOT "flags" / id, creating what is missing.
ObjId message_labels(Document& doc, std::string_view id);
// ROOT "flags" / id when it is a map; never creates anything.
std::optional<ObjId> find_message_flags(const Document& doc, std::string_view id);

}  // namespace mail::doc
