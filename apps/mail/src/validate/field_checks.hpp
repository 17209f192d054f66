#pragma once
// The form checks made before any connection: every broken rule gives one issue, in a fixed
// order, and the sheet shows the first.
#include <vector>

#include "stored_formats/stored_formats.hpp"
#include "validate/validation_outcome.hpp"

namespace mail::validate {

std::vector<FieldIssue> validate_account_fields(const StoredConfig& config);

}  // namespace mail::validate
