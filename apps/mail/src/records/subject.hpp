#pragma once
// The subject a conversation is grouped and shown under.
#include <string>
#include <string_view>

#include "records/message.hpp"

namespace mail {

// Trims, then repeatedly cuts a leading "re:", "fwd:" or "fw:" (ASCII case-insensitive) and the
// whitespace after it.
std::string strip_subject_prefixes(std::string_view subject);

std::string thread_subject(const MailMessage& message);

}  // namespace mail
