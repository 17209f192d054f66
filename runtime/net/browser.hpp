#pragma once
// Opening a web page in the user's browser. Callers hold a `BrowserOpener` so that tests can put
// a scripted browser in its place.
#include <expected>
#include <functional>
#include <string>

namespace zelk_net {

using BrowserOpener = std::function<std::expected<void, std::string>(const std::string& url)>;

// Runs xdg-open with the URL as its only argument (no shell). Only http and https URLs without
// control characters or spaces are opened. Fails when the opener cannot start or reports a
// failure within its first seconds; a browser that keeps the opener running counts as opened.
std::expected<void, std::string> open_in_system_browser(const std::string& url);

}  // namespace zelk_net
