/*
 * Stores the single draft as a map under ROOT "draft", one entry per field, plus a separate JSON
 * snapshot of the open composition at ROOT "unsaved_composition". load_draft reads each field as
 * optional and drops values that fail their checks. save_draft writes each field through
 * put_if_changed and deletes the key of any optional field that is empty, so the next load mirrors
 * what was saved. discard_draft and clear_unsaved_composition delete only their own keys.
 */
#include "doc/draft_store.hpp"

#include <algorithm>
#include <array>

#include "base/json.hpp"
#include "calendar/invitation.hpp"
#include "draft_attachments/attachment_rules.hpp"

namespace mail::doc {
namespace {

constexpr std::string_view kHtmlBody = "html_body";
constexpr std::string_view kCalendar = "calendar_ics";
constexpr std::string_view kAttachments = "attachments";
constexpr std::string_view kInReplyTo = "in_reply_to";
// The reply's References chain, its identifiers separated by single spaces.
constexpr std::string_view kReferences = "references";
constexpr std::string_view kUnsavedComposition = "unsaved_composition";
// These are all the keys save_draft writes, and discard_draft deletes exactly these. A new draft
// field must be added here too, or discarding leaves it behind.
constexpr std::array<std::string_view, 10> kDraftKeys = {
    "to",      "cc",      "bcc",        "subject",  "body",
    kHtmlBody, kCalendar, kAttachments, kInReplyTo, kReferences};

void delete_key(Document& doc, const ObjId& map, std::string_view key) {
  // Removes the key only when an entry is there, so deleting a missing key writes nothing.
  if (get_entry(doc, map, key)) (void)doc.remove(map, std::string(key));
}

}  // namespace

DraftData load_draft(const Document& doc) {
  DraftData draft;
  const auto map = get_map(doc, zelk_document::ROOT, kDraftKey);
  if (!map) return draft;
  // A missing field, one that is not text, or text that is not UTF-8 reads as an empty string.
  const auto text = [&](std::string_view key) { return get_string(doc, *map, key).value_or(""); };
  draft.to = text("to");
  draft.cc = text("cc");
  draft.bcc = text("bcc");
  draft.subject = text("subject");
  draft.body = text("body");
  draft.html_body = get_string(doc, *map, kHtmlBody);
  // A calendar payload that fails is_bounded_invitation is dropped, leaving calendar_ics empty.
  if (auto ics = get_string(doc, *map, kCalendar); ics && calendar::is_bounded_invitation(*ics)) {
    draft.calendar_ics = std::move(ics);
  }
  if (auto json = get_string(doc, *map, kAttachments)) {
    // Text that does not parse leaves the list empty. A parsed list goes through
    // normalize_draft_attachments, the same rules save_draft applies.
    if (auto list = base::json::from_text<std::vector<DraftAttachment>>(*json)) {
      draft.attachments = normalize_draft_attachments(*list);
    }
  }
  draft.in_reply_to = get_string(doc, *map, kInReplyTo);
  if (auto chain = get_string(doc, *map, kReferences)) {
    // Splits on single spaces and skips empty pieces, so "a  b " gives {"a", "b"}. When find
    // returns npos, end becomes the size and start moves past it, which ends the loop.
    for (std::size_t start = 0; start < chain->size();) {
      const std::size_t end = std::min(chain->find(' ', start), chain->size());
      if (end > start) draft.references.push_back(chain->substr(start, end - start));
      start = end + 1;
    }
  }
  return draft;
}

void save_draft(Document& doc, const DraftData& draft) {
  // Creates ROOT "draft" on the first save, or replaces a value there that is not a map.
  const ObjId map = ensure_map(doc, zelk_document::ROOT, kDraftKey);
  put_if_changed(doc, map, "to", draft.to);
  put_if_changed(doc, map, "cc", draft.cc);
  put_if_changed(doc, map, "bcc", draft.bcc);
  put_if_changed(doc, map, "subject", draft.subject);
  put_if_changed(doc, map, "body", draft.body);
  // A stale HTML body left in place would come back with a draft that no longer has one.
  if (draft.html_body) {
    put_if_changed(doc, map, kHtmlBody, *draft.html_body);
  } else {
    delete_key(doc, map, kHtmlBody);
  }
  if (draft.calendar_ics) {
    put_if_changed(doc, map, kCalendar, *draft.calendar_ics);
  } else {
    delete_key(doc, map, kCalendar);
  }
  if (draft.in_reply_to) {
    put_if_changed(doc, map, kInReplyTo, *draft.in_reply_to);
  } else {
    delete_key(doc, map, kInReplyTo);
  }
  if (!draft.references.empty()) {
    std::string chain;
    // Joins the ids with single spaces, the reverse of the split in load_draft: {"a", "b"} becomes
    // "a b".
    for (const std::string& id : draft.references) chain += (chain.empty() ? "" : " ") + id;
    put_if_changed(doc, map, kReferences, chain);
  } else {
    delete_key(doc, map, kReferences);
  }
  // The attachments key is written even for an empty list, so unlike the optional fields it is
  // never deleted.
  const auto attachments = normalize_draft_attachments(draft.attachments);
  try {
    put_if_changed(doc, map, kAttachments, base::json::to_text(attachments));
  } catch (const std::exception&) {
    // Serialisation failed: the stored list stays as it was.
  }
}

void discard_draft(Document& doc) {
  // Creates the draft map if it is missing, so the deletes below have a map to work on.
  const ObjId map = ensure_map(doc, zelk_document::ROOT, kDraftKey);
  for (std::string_view key : kDraftKeys) delete_key(doc, map, key);
}

std::optional<DraftData> load_unsaved_composition(const Document& doc) {
  const auto json = get_string(doc, zelk_document::ROOT, kUnsavedComposition);
  if (!json) return std::nullopt;
  // Text that does not parse as a DraftData reads as no composition.
  auto draft = base::json::from_text<DraftData>(*json);
  if (!draft) return std::nullopt;
  return std::move(*draft);
}

void save_unsaved_composition(Document& doc, const DraftData& draft) {
  try {
    // The whole JSON text is compared, so saving an unchanged composition again writes nothing.
    put_if_changed(doc, zelk_document::ROOT, kUnsavedComposition, base::json::to_text(draft));
  } catch (const std::exception&) {
    // Serialisation failed: the composition stays as last kept.
  }
}

void clear_unsaved_composition(Document& doc) {
  delete_key(doc, zelk_document::ROOT, kUnsavedComposition);
}

}  // namespace mail::doc
