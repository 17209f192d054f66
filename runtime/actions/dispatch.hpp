#pragma once
// Running one executor on a document, with a record of the run handed to a transport for
// whoever replicates the document's history.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/action_context.hpp"
#include "actions/typed_action.hpp"
#include "document/value.hpp"

namespace zelk_actions {

struct DispatchRecord {
  std::string action;  // the executor's debug text
  std::string actor;
  zelk_document::Heads heads_after;
  std::optional<ActionContext> context;
  bool succeeded = false;
};

// Keeps the records of runs in memory, in order.
class LocalTransport {
 public:
  void send(DispatchRecord record) { records_.push_back(std::move(record)); }
  const std::vector<DispatchRecord>& records() const { return records_; }

 private:
  std::vector<DispatchRecord> records_;
};

std::expected<void, ActionError> dispatch_by(zelk_document::Document& document,
                                             const TypedAction& executor, std::string_view actor,
                                             LocalTransport& transport);
std::expected<void, ActionError> dispatch_by_with_context(zelk_document::Document& document,
                                                          const TypedAction& executor,
                                                          std::string_view actor,
                                                          const ActionContext& context,
                                                          LocalTransport& transport);

}  // namespace zelk_actions
