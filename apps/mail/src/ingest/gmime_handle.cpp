#include "ingest/gmime_handle.hpp"

#include <mutex>

namespace mail::ingest {

void ensure_gmime() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

GObjectPtr<GMimeMessage> gmime_parse(const char* data, std::size_t size) {
  ensure_gmime();
  GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(data, size));
  GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  return GObjectPtr<GMimeMessage>(g_mime_parser_construct_message(parser.get(), nullptr));
}

}  // namespace mail::ingest
