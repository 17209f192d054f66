#pragma once
// The toolkit's host of an application's typed actions: runs them on the lent document, keeps
// the heads from before the first successful run since they were last taken (the baseline), the
// last payload run, and, while recording, a report of the heads around each run.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/action_context.hpp"
#include "actions/dispatch.hpp"
#include "actions/encoded_action.hpp"
#include "actions/typed_action.hpp"
#include "document/document.hpp"

namespace zelk_actions {

struct TypedActionReport {
  zelk_document::Heads before;
  zelk_document::Heads after;
};

class ActionHost {
 public:
  ActionHost() = default;
  explicit ActionHost(ActionContext context) : context_(std::move(context)) {}

  // Encodes `action`, then runs it as `run_typed` does; an encoding failure dispatches nothing.
  template <class T>
  std::expected<void, ActionError> dispatch_with_context(zelk_document::Document& document,
                                                         std::string_view payload_kind,
                                                         const T& action, ActionContext context) {
    auto bytes = TypedPayload<T>::encode(action);
    if (!bytes) return std::unexpected(ActionError::encoding(payload_kind, bytes.error()));
    const TypedActionBox executor = TypedPayload<T>::executor(action);
    return run_typed(document, ActionPayload{std::string(payload_kind), std::move(*bytes)},
                     *executor, std::move(context));
  }

  // Runs an encoded executor: heads before (recorded or current), actor, context, dispatch;
  // on success the report, the baseline and the last payload.
  std::expected<void, ActionError> run_typed(zelk_document::Document& document,
                                             ActionPayload payload, const TypedAction& executor,
                                             ActionContext context);

  // Recorded heads before a typed run, while recording.
  std::optional<zelk_document::Heads> typed_action_before(zelk_document::Document& document);
  void report_typed_action(zelk_document::Document& document, zelk_document::Heads before,
                           zelk_document::Heads after);

  void set_recording(bool on) { recording_ = on; }
  void set_context(std::optional<ActionContext> context) { context_ = std::move(context); }
  const std::vector<TypedActionReport>& reports() const { return reports_; }
  const std::optional<ActionPayload>& last_payload() const { return last_payload_; }
  const std::optional<zelk_document::Heads>& baseline() const { return baseline_; }
  // Hands the baseline over and forgets it, so the next successful run sets a new one.
  std::optional<zelk_document::Heads> take_baseline();

 private:
  std::optional<ActionContext> context_;
  bool recording_ = false;
  std::vector<TypedActionReport> reports_;
  std::optional<zelk_document::Heads> baseline_;
  std::optional<ActionPayload> last_payload_;
};

}  // namespace zelk_actions
