/*
 * Answers a script's operation, resource and search queries by calling the matching Widget method
 * with the document and turning the result into JSON. answer_query picks the branch for the
 * query's variant, wraps the converted result under the query's name, and dumps it as text. Each
 * small *_json helper converts one result type.
 */
#include "ui/launch/script_queries.hpp"

#include "base/json.hpp"
#include "ui/services/search_provider.hpp"

namespace zelk_ui::launch {

namespace {

using base::json::Value;

// An AdmitResult holds either an OperationFailed or a bool. A failure carries its message, and the
// bool is reported under "handled".
Value admit_json(const AdmitResult& result) {
  if (const auto* failed = std::get_if<OperationFailed>(&result)) {
    return Value{{"failed", failed->message}};
  }
  return Value{{"handled", std::get<bool>(result)}};
}

// Not-handled and pending become bare strings, a failure becomes an object with its message, and
// the remaining alternative reports its changed kinds. Start and resolve answers share this form.
Value start_json(const StartResult& result) {
  return std::visit(
      [](const auto& r) -> Value {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, OperationNotHandled>) {
          return "not_handled";
        } else if constexpr (std::is_same_v<R, OperationFailed>) {
          return Value{{"failed", r.message}};
        } else if constexpr (std::is_same_v<R, OperationPending>) {
          return "pending";
        } else {
          return Value{{"done", r.changed_kinds}};
        }
      },
      result);
}

// When there is no completion yet, the answer is JSON null. Otherwise the ticket travels with each
// outcome, so a script can tell which operation finished.
Value completion_json(const std::optional<OperationCompletion>& completion) {
  if (!completion) return nullptr;
  return std::visit(
      [](const auto& c) -> Value {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, CompletionDone>) {
          return Value{{"done", {{"ticket", c.ticket}, {"changed", c.changed_resources}}}};
        } else if constexpr (std::is_same_v<C, CompletionFailed>) {
          return Value{
              {"failed", {{"ticket", c.ticket}, {"code", c.code}, {"message", c.message}}}};
        } else {
          return Value{{"cancelled", {{"ticket", c.ticket}, {"message", c.message}}}};
        }
      },
      *completion);
}

// Recurses through the children, so the whole resource tree comes out nested. An action with no
// unavailable reason gets null rather than a missing field.
Value resource_json(const zelk_actions::Resource& resource) {
  Value actions = Value::array();
  for (const zelk_actions::ActionSpec& action : resource.actions) {
    Value unavailable = nullptr;
    if (action.unavailable) {
      unavailable = {{"code", action.unavailable->code}, {"message", action.unavailable->message}};
    }
    actions.push_back({{"id", action.id}, {"title", action.title}, {"unavailable", unavailable}});
  }
  Value children = Value::array();
  for (const zelk_actions::Resource& child : resource.children) {
    children.push_back(resource_json(child));
  }
  return {{"id", resource.id},
          {"kind", resource.kind},
          {"title", resource.title},
          {"actions", std::move(actions)},
          {"children", std::move(children)}};
}

Value search_json(Widget& root, const std::string& text) {
  Value hits = Value::array();
  const auto providers = root.create_search_provider();
  // Only the first provider is queried. No providers, or a null first one, gives an empty hit
  // list, and hits are capped at kScriptSearchLimit.
  if (providers.empty() || !providers.front()) return hits;
  for (const auto& hit : providers.front()->search_limited(text, kScriptSearchLimit)) {
    hits.push_back({{"key", hit.key},
                    {"title", hit.title},
                    {"group", hit.group},
                    {"detail", hit.detail},
                    {"resource", hit.action.resource},
                    {"action", hit.action.action}});
  }
  return hits;
}

}  // namespace

std::string answer_query(Widget& root, zelk_document::Document& doc, const ScriptQuery& query) {
  const Value answer = std::visit(
      [&](const auto& q) -> Value {
        using Q = std::decay_t<decltype(q)>;
        if constexpr (std::is_same_v<Q, QueryAdmit>) {
          return {{"admit", admit_json(root.admit_operation(q.level, q.kind, q.payload, doc))}};
        } else if constexpr (std::is_same_v<Q, QueryStart>) {
          return {{"start",
                   start_json(root.start_operation(q.ticket, q.level, q.kind, q.payload, doc))}};
        } else if constexpr (std::is_same_v<Q, QueryResolve>) {
          return {{"resolve", start_json(root.resolve_operation_message(q.ticket, q.level, q.kind,
                                                                        q.payload, doc))}};
        } else if constexpr (std::is_same_v<Q, QueryTake>) {
          // q.cancel is passed along with the ticket, and the answer is null when the widget has
          // no completion to hand over.
          return {{"take", completion_json(root.take_portal_completion(q.ticket, q.cancel))}};
        } else if constexpr (std::is_same_v<Q, QueryResources>) {
          Value list = Value::array();
          for (const auto& resource : root.resources(doc)) list.push_back(resource_json(resource));
          return {{"resources", std::move(list)}};
        } else if constexpr (std::is_same_v<Q, QueryResource>) {
          // An unknown id answers null rather than an error.
          const auto found = root.resource_by_id(doc, q.id);
          return {{"resource", found ? resource_json(*found) : Value(nullptr)}};
        } else {
          return {{"search", search_json(root, q.text)}};
        }
      },
      query.query);
  return base::json::dump(answer);
}

}  // namespace zelk_ui::launch
