#pragma once
// The resource of one message with its actions and one child per attachment. Uses only the
// summary, never the mail state, so the search provider can open a hit from its own index.
#include <cstddef>

#include "action_catalog/mailbox_snapshot.hpp"
#include "actions/resource.hpp"

namespace mail::action_catalog {

inline constexpr std::string_view kNoSubject = "(no subject)";
inline constexpr std::string_view kNotDownloadedCode = "not_downloaded";

zelk_actions::Resource message_resource(const MessageSummary& summary);

// "mail.attachment:<message id>:<index>" with "save", unavailable when the content is not there.
zelk_actions::Resource attachment_resource(const std::string& message_id, std::size_t index,
                                           const AttachmentSummary& attachment);

}  // namespace mail::action_catalog
