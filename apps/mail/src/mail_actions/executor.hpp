#pragma once
// A MailAction as the action framework runs it: the executor object, the "mail.action" factory
// that decodes payload bytes into one, and the typed-dispatch binding of MailAction.
#include <expected>
#include <string_view>

#include "actions/registry.hpp"
#include "actions/typed_action.hpp"
#include "formats/mail_action.hpp"

namespace mail::actions {

inline constexpr std::string_view kMailActionKind = "mail.action";

class MailActionExecutor final : public zelk_actions::TypedAction {
 public:
  explicit MailActionExecutor(MailAction action) : action_(std::move(action)) {}

  std::string debug_text() const override;
  std::expected<void, zelk_actions::ActionError> apply(
      zelk_document::Document& document) const override;
  bool is_read_only() const override { return false; }
  bool is_replicated() const override { return true; }

  const MailAction& action() const { return action_; }

 private:
  MailAction action_;
};

// Decodes the JSON text of one MailAction; undecodable bytes give the kind and the parser error.
std::expected<zelk_actions::TypedActionBox, zelk_actions::ActionError> mail_action_executor(
    std::string_view payload_kind, std::string_view bytes);

// Puts under `payload_kind` a factory that owns a copy of the kind, replacing any held before.
void register_payload_kind(zelk_actions::ActionRegistry& registry, std::string_view payload_kind);

}  // namespace mail::actions

template <>
struct zelk_actions::TypedPayload<mail::MailAction> {
  static std::expected<std::string, std::string> encode(const mail::MailAction& action);
  static TypedActionBox executor(const mail::MailAction& action);
};
