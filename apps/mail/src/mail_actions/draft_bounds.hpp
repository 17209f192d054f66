#pragma once
// The bounded copy of a draft that is all the program ever saves: single-line address fields
// and subject, bounded bodies, a checked invitation and a normalized attachment list.
#include "formats/draft.hpp"

namespace mail::actions {

DraftData sanitize_draft(const DraftData& draft);

}  // namespace mail::actions
