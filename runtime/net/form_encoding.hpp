#pragma once
// Percent-encoding of URL query values and application/x-www-form-urlencoded bodies, and the
// decoding of a query string into its pairs.
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelk_net {

using FormPair = std::pair<std::string, std::string>;

// Keeps the RFC 3986 unreserved characters (ALPHA DIGIT "-" "." "_" "~") and writes every other
// byte as %XX with upper-case hex digits.
std::string encode_component(std::string_view value);

// "k1=v1&k2=v2" in the order given, keys and values encoded with encode_component.
std::string encode_form(std::span<const FormPair> pairs);

// Splits on "&", then on the first "="; "+" is a space and %XX a byte (a malformed escape stays
// as written). Empty pieces are skipped. Values are bytes: callers that show them sanitise them.
std::vector<FormPair> parse_form_query(std::string_view query);

}  // namespace zelk_net
