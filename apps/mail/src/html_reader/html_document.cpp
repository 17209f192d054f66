/*
 * Builds the viewer document by concatenating the head up to the policy attribute, the base
 * policy, an image and media directive chosen by `remote`, the rest of the head with its fixed
 * dark style, the message body as given, and the closing tags. The data-URL form base64-encodes
 * that same document, and the blocker rules express the same network choice for the engine.
 */
#include "html_reader/html_document.hpp"

#include "base/codec.hpp"

namespace mail::html_reader {

namespace {

constexpr std::string_view kHead =
    "<!doctype html><html><head><meta http-equiv=\"Content-Security-Policy\" content=\"";
constexpr std::string_view kAfterPolicy =
    "\"><meta name=\"referrer\" content=\"no-referrer\"><meta charset=\"utf-8\"><meta "
    "name=\"viewport\" content=\"width=device-width, initial-scale=1\"><style>html,body{margin:0;"
    "padding:16px;background:#1b1d22;color:#e6e8ee;font:14px/1.5 system-ui,-apple-system,Segoe "
    "UI,Roboto,sans-serif;word-break:break-word;overflow-wrap:anywhere}img{max-width:100%;height:"
    "auto}a{color:#7aa2ff}blockquote{border-left:3px solid "
    "#3a3f4b;margin:0;padding-left:12px;color:#a9afbd}</style></head><body>";
constexpr std::string_view kTail = "</body></html>";

}  // namespace

std::string html_document(std::string_view body, RemoteContent remote) {
  // Blocked keeps images and media to data: URLs. Allowed adds https: for media and both https:
  // and http: for images.
  const std::string_view images = remote == RemoteContent::Allowed
                                      ? "img-src data: https: http:; media-src data: https:;"
                                      : "img-src data:; media-src data:;";
  std::string out;
  // The reservation is the exact final length, so the appends below never reallocate.
  out.reserve(kHead.size() + kBasePolicy.size() + images.size() + kAfterPolicy.size() +
              body.size() + kTail.size());
  out.append(kHead).append(kBasePolicy).append(images).append(kAfterPolicy);
  out.append(body).append(kTail);
  return out;
}

std::string content_blocker_rules(RemoteContent remote) {
  if (remote == RemoteContent::Blocked) {
    // Blocked refuses every http or https load, whatever its type.
    return R"([{"trigger":{"url-filter":"^https?://"},"action":{"type":"block"}}])";
  }
  // Allowed still refuses scripts, style sheets, fonts and raw loads over http or https. Other
  // resource types, such as images, are left to the policy.
  return R"([{"trigger":{"url-filter":"^https?://","resource-type":["script","style-sheet","font","raw"]},"action":{"type":"block"}}])";
}

std::string html_data_url(std::string_view body, RemoteContent remote) {
  return "data:text/html;charset=utf-8;base64," + base::base64_encode(html_document(body, remote));
}

}  // namespace mail::html_reader
