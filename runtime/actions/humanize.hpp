#pragma once
// A label from a code identifier: "SetRead" gives "Set read", "save_draft" gives "Save draft".
#include <string>
#include <string_view>

namespace zelk_actions {

std::string humanize_identifier(std::string_view identifier);

}  // namespace zelk_actions
