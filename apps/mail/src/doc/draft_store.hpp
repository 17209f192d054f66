#pragma once
// The one current draft in the local document, under ROOT "draft": the five texts, the optional
// HTML body and calendar payload, and the attachment list as JSON text.
#include "doc/document_access.hpp"
#include "formats/draft.hpp"

namespace mail::doc {

// The stored draft; an empty draft when there is none. An invitation that fails the check and
// attachments that do not parse or pass the list rules are left out.
DraftData load_draft(const Document& doc);
// Writes a draft that was bounded already. A draft without an HTML body or calendar payload
// deletes the stored one, so the next load gives back exactly this draft.
void save_draft(Document& doc, const DraftData& draft);
// Deletes every draft key; the empty "draft" map stays.
void discard_draft(Document& doc);

}  // namespace mail::doc
