/*
 * Round-trips any bytes that read as a DraftData through the shared JSON checker.
 */
#include "formats/draft.hpp"
#include "round_trip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz_round_trip<mail::DraftData>(data, size);
}
