#pragma once
// The two bridges between the local document and the message store: server values fill only
// what the document does not know yet, and the document's values are laid over the store.
#include "doc/document_access.hpp"
#include "records/message.hpp"
#include "state/store.hpp"

namespace mail::doc {

// For a message received from the server: marks it present and seeds read, starred and folder
// where the document holds none. Labels are never seeded.
void seed_message_flags(Document& doc, const MailMessage& message);

// Drops loaded messages the document marks purged or not present, then gives each loaded
// message the read, starred, folder and labels the document holds (one new store revision per
// message that changed).
void apply_local_flags(const Document& doc, MailStore& store);

}  // namespace mail::doc
