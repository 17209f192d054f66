#pragma once
// The payload kinds an application can execute, each with the factory that decodes payload
// bytes into an executor. Lives for the process; used on the UI thread.
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "actions/dispatch.hpp"
#include "actions/encoded_action.hpp"
#include "actions/typed_action.hpp"

namespace zelk_actions {

using ExecutorFactory = std::function<std::expected<TypedActionBox, ActionError>(
    std::string_view payload_kind, std::string_view bytes)>;

class ActionRegistry {
 public:
  // Registering a kind again replaces (and releases) the factory held for it.
  void register_kind(std::string payload_kind, ExecutorFactory factory);
  bool contains(std::string_view payload_kind) const;

  std::expected<TypedActionBox, ActionError> decode(std::string_view payload_kind,
                                                    std::string_view bytes) const;
  // Decodes the payload and runs it on the document; nothing runs when decoding fails.
  std::expected<void, ActionError> execute(zelk_document::Document& document,
                                           const ActionPayload& payload,
                                           LocalTransport& transport) const;

 private:
  std::map<std::string, ExecutorFactory, std::less<>> factories_;
};

}  // namespace zelk_actions
