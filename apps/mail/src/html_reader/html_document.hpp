#pragma once
// The fixed HTML document a message's HTML body is shown in: a strict content policy that allows
// no script, no frame, no form and no network load but images (and only when the user allowed
// remote content), handed to the web view as a data: URL with content-blocker rules that say the
// same to the engine.
#include <string>
#include <string_view>

namespace mail::html_reader {

enum class RemoteContent : bool { Blocked, Allowed };

// The base policy, ending with a blank.
inline constexpr std::string_view kBasePolicy =
    "default-src 'none'; script-src 'none'; object-src 'none'; frame-src 'none'; "
    "child-src 'none'; connect-src 'none'; base-uri 'none'; form-action 'none'; "
    "style-src 'unsafe-inline' data:; font-src data:; ";

// The whole document with `body` inserted unchanged; the policy comes first in the head.
std::string html_document(std::string_view body, RemoteContent remote);
std::string content_blocker_rules(RemoteContent remote);
// "data:text/html;charset=utf-8;base64," and the document in standard base64.
std::string html_data_url(std::string_view body, RemoteContent remote);

}  // namespace mail::html_reader
