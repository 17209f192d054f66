#include "ingest/gmime_handle.hpp"

#include <mutex>

namespace mail::ingest {

void ensure_gmime() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

GMimeParserOptions* parser_options() {
  ensure_gmime();
  // Loose RFC 2047 decoding is quadratic in a header full of "=?" false starts (a 35 KB Subject
  // takes 80 ms, a 1 MB one over a minute); strict decoding still reads encoded words in quoted
  // parameters. Made once, never changed afterwards, so threads may share it.
  static GMimeParserOptions* const options = [] {
    GMimeParserOptions* made = g_mime_parser_options_new();
    g_mime_parser_options_set_rfc2047_compliance_mode(made, GMIME_RFC_COMPLIANCE_STRICT);
    return made;
  }();
  return options;
}

base::GObjectPtr<GMimeMessage> gmime_parse(const char* data, std::size_t size) {
  GMimeParserOptions* options = parser_options();
  base::GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(data, size));
  base::GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  return base::GObjectPtr<GMimeMessage>(g_mime_parser_construct_message(parser.get(), options));
}

}  // namespace mail::ingest
