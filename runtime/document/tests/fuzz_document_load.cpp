// Arbitrary bytes as a document file: as given, and with a valid checksum appended so that the
// change and operation decoding behind the checksum is reached. A file that loads must save and
// load again to the same heads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/codec.hpp"
#include "document/document.hpp"

namespace {

void load_and_round_trip(const std::string& bytes) {
  auto doc = zelk_document::Document::load(bytes);
  if (!doc) return;
  auto again = zelk_document::Document::load(doc->save());
  if (!again || again->get_heads() != doc->get_heads()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  load_and_round_trip(bytes);
  const auto digest = base::sha256(bytes);
  bytes.append(reinterpret_cast<const char*>(digest.data()), digest.size());
  load_and_round_trip(bytes);
  return 0;
}
