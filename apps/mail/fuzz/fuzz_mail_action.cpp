/*
 * Round-trips any bytes that read as a MailAction through the shared JSON checker.
 */
#include "formats/mail_action.hpp"
#include "round_trip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz_round_trip<mail::MailAction>(data, size);
}
