/*
 * Runs one executor on a document through a fresh in-memory transport, merging the caller's
 * context with the host's. On success it appends a report (while recording), sets the baseline if
 * none is held, and stores the last payload. A failed run leaves all of the host's state as it
 * was.
 */
#include "actions/action_host.hpp"

#include <utility>

namespace zelk_actions {

std::optional<zelk_document::Heads> ActionHost::typed_action_before(
    zelk_document::Document& document) {
  if (!recording_) return std::nullopt;
  // Taken before the run so that the report can pair these heads with the heads after it.
  return document.get_heads();
}

void ActionHost::report_typed_action(zelk_document::Document&, zelk_document::Heads before,
                                     zelk_document::Heads after) {
  reports_.push_back({std::move(before), std::move(after)});
}

std::expected<void, ActionError> ActionHost::run_typed(zelk_document::Document& document,
                                                       ActionPayload payload,
                                                       const TypedAction& executor,
                                                       ActionContext context) {
  const std::optional<zelk_document::Heads> recorded = typed_action_before(document);
  // When not recording, the current heads are used as the candidate baseline.
  const zelk_document::Heads before = recorded ? *recorded : document.get_heads();
  const std::string actor = document.actor_id();
  const std::optional<ActionContext> settled =
      context_ ? std::optional<ActionContext>(context.enriched_by(*context_))
               : std::optional<ActionContext>(std::move(context));

  std::expected<void, ActionError> result;
  {
    // The transport lives only inside this block, so the host keeps no dispatch records once the
    // run returns.
    LocalTransport transport;
    result = settled ? dispatch_by_with_context(document, executor, actor, *settled, transport)
                     : dispatch_by(document, executor, actor, transport);
  }
  if (!result) return result;

  if (recorded) report_typed_action(document, *recorded, document.get_heads());
  // Only the first successful run after `take_baseline` sets the baseline, so it holds the heads
  // from before that whole series of runs.
  if (!baseline_) baseline_ = before;
  last_payload_ = std::move(payload);
  return result;
}

std::optional<zelk_document::Heads> ActionHost::take_baseline() {
  return std::exchange(baseline_, std::nullopt);
}

}  // namespace zelk_actions
