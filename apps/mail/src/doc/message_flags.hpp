#pragma once
// Per-message values in the local document (ROOT "flags" / id: read, starred, folder, labels)
// and the presence and permanent-deletion marks (ROOT "messages" / id). Ids are the message
// UUIDs' text form. UI thread only.
#include <optional>
#include <string_view>

#include "doc/document_access.hpp"
#include "records/folder_role.hpp"
#include "records/message.hpp"

namespace mail::doc {

std::optional<bool> message_read(const Document& doc, std::string_view id);
std::optional<bool> message_starred(const Document& doc, std::string_view id);
// The stored folder key parsed as a role; a missing or unknown key, or the Starred view (no
// place a message lives in), is absent.
std::optional<FolderRole> message_folder(const Document& doc, std::string_view id);
// The same, read from a message's flags entry.
std::optional<FolderRole> entry_folder(const Document& doc, const ObjId& entry);

void set_message_read(Document& doc, std::string_view id, bool read);
void set_message_starred(Document& doc, std::string_view id, bool starred);
void set_message_folder(Document& doc, std::string_view id, FolderRole folder);

// Appends a non-empty label unless an equal one is there already.
void add_message_label(Document& doc, std::string_view id, std::string_view label);
// Removes every entry equal to the label; the labels list is created when missing.
void remove_message_label(Document& doc, std::string_view id, std::string_view label);

// Marks a message present and gives it a flags entry, unless it was purged.
void mark_message_present(Document& doc, std::string_view id);
// Marks a message permanently deleted; nothing ever clears the mark.
void mark_message_purged(Document& doc, std::string_view id);

// Whether actions may touch the message: a "messages" entry decides when there is one (purged
// never, else "present" true), otherwise a flags entry does.
bool is_message_present(const Document& doc, std::string_view id);
// Whether the overlay drops a loaded message: its "messages" entry says purged or not present.
bool removed_in_document(const Document& doc, const MailMessage& message);

}  // namespace mail::doc
