/*
 * Runs an executor on a document and sends exactly one record of the run to the transport, whether
 * the run succeeded or failed. The two public entry points differ only in whether a context goes
 * into the record.
 */
#include "actions/dispatch.hpp"

namespace zelk_actions {
namespace {

std::expected<void, ActionError> run(zelk_document::Document& document, const TypedAction& executor,
                                     std::string_view actor, std::optional<ActionContext> context,
                                     LocalTransport& transport) {
  auto result = executor.apply(document);
  DispatchRecord record;
  record.action = executor.debug_text();
  record.actor = std::string(actor);
  record.context = std::move(context);
  record.succeeded = result.has_value();
  // Heads are recorded only for replicated executors that change the document; for any other
  // executor, `heads_after` stays default-constructed.
  if (executor.is_replicated() && !executor.is_read_only())
    record.heads_after = document.get_heads();
  // The record is sent after the heads are read, so it carries the state the executor left behind.
  transport.send(std::move(record));
  // The executor's own result is returned unchanged; recording the run never turns a success into
  // a failure.
  return result;
}

}  // namespace

std::expected<void, ActionError> dispatch_by(zelk_document::Document& document,
                                             const TypedAction& executor, std::string_view actor,
                                             LocalTransport& transport) {
  return run(document, executor, actor, std::nullopt, transport);
}

std::expected<void, ActionError> dispatch_by_with_context(zelk_document::Document& document,
                                                          const TypedAction& executor,
                                                          std::string_view actor,
                                                          const ActionContext& context,
                                                          LocalTransport& transport) {
  return run(document, executor, actor, context, transport);
}

}  // namespace zelk_actions
