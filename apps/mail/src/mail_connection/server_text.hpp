#pragma once
// Text from a peer (a server's answer, a browser redirect, a token endpoint's reply) on its way
// into an error message the user sees: repaired UTF-8, control characters dropped, cut to a
// length.
#include <cstddef>
#include <string>
#include <string_view>

namespace mail {

std::string display_text(std::string_view peer_text, std::size_t max_chars);

}  // namespace mail
