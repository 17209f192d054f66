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

// The composition open in the composer, under ROOT "unsaved_composition" as the JSON text of a
// bounded draft, kept while it is open so that a window killed with it open still leaves it in the
// saved document. Absent when there is none or it does not read back.
std::optional<DraftData> load_unsaved_composition(const Document& doc);
void save_unsaved_composition(Document& doc, const DraftData& draft);
void clear_unsaved_composition(Document& doc);

}  // namespace mail::doc
