/*
 * Fills the empty fields of an action context from a host's context, one field at a time.
 */
#include "actions/action_context.hpp"

namespace zelk_actions {

ActionContext ActionContext::enriched_by(const ActionContext& host) const {
  ActionContext out = *this;
  for (auto field : {&ActionContext::app_id, &ActionContext::app_name, &ActionContext::label,
                     &ActionContext::invoker, &ActionContext::resource_id}) {
    // Only empty fields are taken, so a field the caller set keeps its value; with invoker
    // "palette" here and "automation" in `host`, the result says "palette".
    if ((out.*field).empty()) out.*field = host.*field;
  }
  return out;
}

}  // namespace zelk_actions
