/*
 * Encodes mail actions and operations into action specs once, when a declaration is built.
 * Document changes are encoded as MailAction payloads under the mail action kind and flagged
 * local-first. View and effect operations share one helper that differs only in the action class
 * and in the text given to base::fatal. An encoding failure goes to base::fatal instead of
 * producing a spec without a payload.
 */
#include "action_catalog/declarations.hpp"

#include "action_catalog/payloads.hpp"
#include "actions/resource.hpp"
#include "base/fatal.hpp"
#include "mail_actions/executor.hpp"

namespace mail::action_catalog {
namespace {

// Shared by the view and effect variants; `fatal_text` tells which of the two failed to encode.
zelk_actions::ActionSpec operation_spec(std::string id, std::string title,
                                        zelk_actions::ActionClass action_class,
                                        const MailOperation& operation,
                                        std::string_view fatal_text) {
  auto bytes = encode_mail_operation(operation);
  // The failure reaches base::fatal before `*bytes` is read, so the payload below is only built
  // from a successful encoding.
  if (!bytes) base::fatal(fatal_text);
  return zelk_actions::resource::payload(
      std::move(id), std::move(title), action_class,
      zelk_actions::ActionPayload{std::string(kMailOperationKind), std::move(*bytes)});
}

}  // namespace

zelk_actions::ActionSpec encode_mail_action_spec(std::string id, std::string title,
                                                 const MailAction& action) {
  // Encoded through TypedPayload<MailAction> directly, not through encode_mail_operation, so
  // actions and operations use separate encoders and payload kinds.
  auto bytes = zelk_actions::TypedPayload<MailAction>::encode(action);
  if (!bytes) base::fatal("encode mail action");
  auto spec = zelk_actions::resource::payload(
      std::move(id), std::move(title), zelk_actions::ActionClass::DocumentChange,
      zelk_actions::ActionPayload{std::string(actions::kMailActionKind), std::move(*bytes)});
  // The local-first hint is set only here, on document changes; specs from operation_spec never
  // get it.
  spec.with_local_first();
  return spec;
}

zelk_actions::ActionSpec encode_mail_operation_spec(std::string id, std::string title,
                                                    const MailOperation& operation) {
  return operation_spec(std::move(id), std::move(title), zelk_actions::ActionClass::ViewOperation,
                        operation, "encode mail view operation");
}

zelk_actions::ActionSpec encode_mail_effect_spec(std::string id, std::string title,
                                                 const MailOperation& operation) {
  return operation_spec(std::move(id), std::move(title), zelk_actions::ActionClass::EffectOperation,
                        operation, "encode mail effect operation");
}

}  // namespace mail::action_catalog
