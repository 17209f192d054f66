/*
 * Checks the padded standard base64 form and the unpadded URL-safe form. Inputs of 0 to 3 bytes,
 * plus bytes whose encoding uses the characters where the two alphabets differ, must round-trip.
 * Malformed input must be refused, and sha256, md5 and hex_lower must give fixed lowercase hex
 * digests of "abc".
 */
#include <gtest/gtest.h>

#include "base/codec.hpp"

namespace {

TEST(Codec, Base64Forms) {
  struct Case {
    std::string raw, standard, url;
  };
  const Case cases[] = {{"", "", ""},
                        {"f", "Zg==", "Zg"},
                        {"fo", "Zm8=", "Zm8"},
                        {"foo", "Zm9v", "Zm9v"},
                        {"\xfb\xff", "+/8=", "-_8"}};
  for (const Case& c : cases) {
    EXPECT_EQ(base::base64_encode(c.raw), c.standard);
    EXPECT_EQ(base::base64url_encode_nopad(c.raw), c.url);
    EXPECT_EQ(base::base64_decode(c.standard), c.raw);
    EXPECT_EQ(base::base64url_decode_nopad(c.url), c.raw);
  }
  // "Zg=" is one padding character short of a full group, and "Z!==" holds a character outside the
  // alphabet.
  EXPECT_FALSE(base::base64_decode("Zg="));
  EXPECT_FALSE(base::base64_decode("Z!=="));
}

TEST(Codec, Digests) {
  const auto s = base::sha256("abc");
  EXPECT_EQ(base::hex_lower({reinterpret_cast<const char*>(s.data()), s.size()}),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const auto m = base::md5("abc");
  EXPECT_EQ(base::hex_lower({reinterpret_cast<const char*>(m.data()), m.size()}),
            "900150983cd24fb0d6963f7d28e17f72");
  // random_bytes is checked only for its length.
  EXPECT_EQ(base::random_bytes(32).size(), 32u);
}

}  // namespace
