/*
 * Round-trips any bytes that read as a MailOperation through the shared JSON checker.
 */
#include "formats/mail_operation.hpp"
#include "round_trip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz_round_trip<mail::MailOperation>(data, size);
}
