/*
 * Produces the transfer-decoded bytes of MIME parts and valid UTF-8 text from them.
 * decoded_content dispatches by part kind. A leaf is decoded straight from the parsed message's
 * memory buffer when its content stream views one, and through GMime's decoding stream otherwise.
 * An embedded message is written back out whole. Base64 has its own decoder: a table-driven scalar
 * loop, plus a vector block loop chosen once at startup on CPUs with AVX2, both sharing
 * scalar_step and finish for everything the fast paths leave. Quoted-printable and uuencode use
 * GMime's incremental decoder state; other encodings are copied unchanged.
 */
#include "ingest/content_bytes.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "base/utf8.hpp"
#include "ingest/gmime_handle.hpp"

namespace mail::ingest {
namespace {

// The top bit lies above any shifted sextet (63 << 18 fits in 24 bits), so OR-ing four lookups
// sets it exactly when some character is outside the alphabet.
constexpr std::uint32_t kInvalid = 0x80000000u;

// "=", line breaks and every other non-alphabet byte give -1.
constexpr int sextet(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// One table per position in a quad, values pre-shifted, so a quad decodes with four lookups.
constexpr std::array<std::uint32_t, 256> quad_table(int shift) {
  std::array<std::uint32_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const int v = sextet(static_cast<unsigned char>(c));
    table[static_cast<std::size_t>(c)] = v < 0 ? kInvalid : static_cast<std::uint32_t>(v) << shift;
  }
  return table;
}

// Shifts of 18, 12, 6 and 0 put a quad's four sextets into one 24-bit group, first character
// highest.
constexpr auto kQuad0 = quad_table(18);
constexpr auto kQuad1 = quad_table(12);
constexpr auto kQuad2 = quad_table(6);
constexpr auto kQuad3 = quad_table(0);

#if defined(__x86_64__)
// Muła's vector decoding: 32 input characters to 24 bytes per step, stopping before any block
// that holds a character outside the alphabet (line breaks, padding), which the scalar loop then
// takes care of.
[[gnu::target("avx2"), gnu::always_inline]] inline void decode_blocks_avx2(const unsigned char*& p,
                                                                           const unsigned char* end,
                                                                           unsigned char*& o) {
  const __m256i lut_lo =
      _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B,
                       0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                       0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m256i lut_hi =
      _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10,
                       0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10,
                       0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  const __m256i lut_roll =
      _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4, -65,
                       -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i mask_2f = _mm256_set1_epi8(0x2F);
  const __m256i pack = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2,
                                        1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, -1, -1);
  // Only whole 32-character blocks are taken; a shorter tail is left to the scalar loop.
  while (end - p >= 32) {
    __m256i str = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi_nibbles = _mm256_and_si256(_mm256_srli_epi32(str, 4), mask_2f);
    const __m256i lo_nibbles = _mm256_and_si256(str, mask_2f);
    const __m256i hi = _mm256_shuffle_epi8(lut_hi, hi_nibbles);
    const __m256i lo = _mm256_shuffle_epi8(lut_lo, lo_nibbles);
    // Returning here leaves p and o at the start of this block, so the caller resumes exactly at
    // it.
    if (!_mm256_testz_si256(lo, hi)) return;
    const __m256i eq_2f = _mm256_cmpeq_epi8(str, mask_2f);
    const __m256i roll = _mm256_shuffle_epi8(lut_roll, _mm256_add_epi8(eq_2f, hi_nibbles));
    str = _mm256_add_epi8(str, roll);
    const __m256i merged = _mm256_maddubs_epi16(str, _mm256_set1_epi32(0x01400140));
    __m256i out = _mm256_madd_epi16(merged, _mm256_set1_epi32(0x00011000));
    out = _mm256_shuffle_epi8(out, pack);
    out = _mm256_permutevar8x32_epi32(out, lanes);
    // The 32-byte store keeps only 24 bytes; the 8 beyond o are overwritten by later output or
    // fall into the slack decode_base64 reserves.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), out);
    p += 32;
    o += 24;
  }
}

// Static initializers may run before the compiler's own CPU detection, hence the explicit init.
const bool kHaveAvx2 = [] {
  // Evaluated once during static initialization; every later call reads the cached answer.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

std::string stream_bytes(GMimeStream* stream) {
  // The stream must be a memory stream; an empty or missing byte array gives an empty string.
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
  if (bytes == nullptr || bytes->len == 0) return {};
  return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

// The slow way, through GMime's decoding stream; for sources that are not in memory.
std::string decoded_by_gmime(GMimeDataWrapper* content) {
  base::GObjectPtr<GMimeStream> sink(g_mime_stream_mem_new());
  // Writing the wrapper to a stream decodes its content by its transfer encoding.
  g_mime_data_wrapper_write_to_stream(content, sink.get());
  return stream_bytes(sink.get());
}

// The still-encoded bytes of a content stream that views the parsed message in memory.
bool encoded_view(GMimeStream* stream, std::string_view& out) {
  if (stream == nullptr || !GMIME_IS_STREAM_MEM(stream)) return false;
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
  if (bytes == nullptr) {
    out = {};
    return true;
  }
  const gint64 length = bytes->len;
  const gint64 start = stream->bound_start;
  // A negative bound_end means the stream runs to the buffer's end: bounds 100 and -1 on 500 bytes
  // view 400 bytes from offset 100. Inconsistent bounds return false, which sends the caller to
  // the GMime path.
  const gint64 end = stream->bound_end < 0 ? length : stream->bound_end;
  if (start < 0 || start > end || end > length) return false;
  out = std::string_view(reinterpret_cast<const char*>(bytes->data) + start,
                         static_cast<std::size_t>(end - start));
  return true;
}

std::string decode_with(GMimeContentEncoding encoding, std::string_view encoded) {
  GMimeEncoding state;
  g_mime_encoding_init_decode(&state, encoding);
  // outlen is GMime's estimate for this input length; 16 more bytes give room beyond it.
  std::string out(g_mime_encoding_outlen(&state, encoded.size()) + 16, '\0');
  auto* in = reinterpret_cast<const char*>(encoded.data());
  std::size_t n = g_mime_encoding_step(&state, in, encoded.size(), out.data());
  // flush emits whatever the decoder state still holds after the single step.
  n += g_mime_encoding_flush(&state, nullptr, 0, out.data() + n);
  out.resize(n);
  return out;
}

std::string decoded_leaf(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (content == nullptr) return {};
  const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(content);
  std::string_view encoded;
  if (!encoded_view(g_mime_data_wrapper_get_stream(content), encoded))
    return decoded_by_gmime(content);
  switch (encoding) {
    case GMIME_CONTENT_ENCODING_BASE64:
      return decode_base64(encoded);
    case GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE:
    case GMIME_CONTENT_ENCODING_UUENCODE:
      return decode_with(encoding, encoded);
    default:
      // Any other encoding, such as 7bit or 8bit, is copied as it is.
      return std::string(encoded);
  }
}

bool all_ascii(std::string_view bytes) {
  std::size_t i = 0;
  // Eight bytes at a time: any byte with its top bit set makes the masked word nonzero.
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    if ((word & 0x8080808080808080ULL) != 0) return false;
  }
  for (; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  }
  return true;
}

}  // namespace

namespace {

// Holds an incomplete group between character-at-a-time steps; it is reset after each complete
// group of four.
struct Base64State {
  std::uint32_t acc = 0;
  int have = 0;  // sextets in acc
};

// Clean quads four characters at a time, then one character the slow way; false once "=" ends
// the data or the input is used up.
[[gnu::always_inline]] inline bool scalar_step(const unsigned char*& p, const unsigned char* end,
                                               unsigned char*& o, Base64State& state) {
  // The quad loop runs only on a group boundary, since a partial group would misalign every
  // following quad.
  if (state.have == 0) {
    while (end - p >= 4) {
      const std::uint32_t x = kQuad0[p[0]] | kQuad1[p[1]] | kQuad2[p[2]] | kQuad3[p[3]];
      // A quad with a line break, "=" or other stray byte stops the fast loop and is taken one
      // character at a time.
      if ((x & kInvalid) != 0) break;
      o[0] = static_cast<unsigned char>(x >> 16);
      o[1] = static_cast<unsigned char>(x >> 8);
      o[2] = static_cast<unsigned char>(x);
      o += 3;
      p += 4;
    }
    if (p >= end) return false;
  }
  const unsigned char c = *p++;
  // "=" ends decoding; anything after it is ignored.
  if (c == '=') return false;
  const int v = sextet(c);
  // A byte outside the alphabet is skipped and leaves the partial group intact.
  if (v < 0) return true;
  state.acc = (state.acc << 6) | static_cast<std::uint32_t>(v);
  if (++state.have == 4) {
    o[0] = static_cast<unsigned char>(state.acc >> 16);
    o[1] = static_cast<unsigned char>(state.acc >> 8);
    o[2] = static_cast<unsigned char>(state.acc);
    o += 3;
    state = {};
  }
  return true;
}

std::size_t finish(const Base64State& state, unsigned char* o, const unsigned char* start) {
  // Two leftover sextets make one byte and three make two: sextets 19, 22 and 4 give acc 79236,
  // whose bytes are 77 and 97. A single leftover sextet is dropped.
  if (state.have == 2) {
    *o++ = static_cast<unsigned char>(state.acc >> 4);
  } else if (state.have == 3) {
    *o++ = static_cast<unsigned char>(state.acc >> 10);
    *o++ = static_cast<unsigned char>(state.acc >> 2);
  }
  return static_cast<std::size_t>(o - start);
}

// Both write at most size / 4 * 3 + 2 bytes, and may scribble up to 8 bytes past them.
std::size_t decode_base64_scalar(std::string_view encoded, unsigned char* const start) {
  unsigned char* o = start;
  const auto* p = reinterpret_cast<const unsigned char*>(encoded.data());
  const auto* end = p + encoded.size();
  Base64State state;
  while (p < end && scalar_step(p, end, o, state)) {
  }
  return finish(state, o, start);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] std::size_t decode_base64_avx2(std::string_view encoded,
                                                       unsigned char* const start) {
  unsigned char* o = start;
  const auto* p = reinterpret_cast<const unsigned char*>(encoded.data());
  const auto* end = p + encoded.size();
  Base64State state;
  while (p < end) {
    if (state.have == 0) {
      // Line breaks between quads are the usual reason a block stops; step over them here.
      while (p < end && (*p == '\r' || *p == '\n')) ++p;
      decode_blocks_avx2(p, end, o);
    }
    // Whatever stopped the block loop is handled by at most one scalar step, then the block loop
    // is tried again on the next group boundary.
    if (!scalar_step(p, end, o, state)) break;
  }
  return finish(state, o, start);
}
#endif

}  // namespace

std::string decode_base64(std::string_view encoded) {
  std::string out;
  // Room for every full quad, a partial group and the vector loop's extra store.
  // resize_and_overwrite then cuts the string to the length the decoder returns.
  out.resize_and_overwrite(encoded.size() / 4 * 3 + 3 + 32, [&](char* buffer, std::size_t) {
    auto* out_bytes = reinterpret_cast<unsigned char*>(buffer);
#if defined(__x86_64__)
    // The vector path is used only when the CPU check at startup found AVX2.
    if (kHaveAvx2) return decode_base64_avx2(encoded, out_bytes);
#endif
    return decode_base64_scalar(encoded, out_bytes);
  });
  return out;
}

std::string decoded_content(GMimeObject* part) {
  // Only leaf parts are transfer-decoded.
  if (GMIME_IS_PART(part)) return decoded_leaf(GMIME_PART(part));
  // An embedded message part yields its message serialized again, headers included; a multiparts
  // or any other kind yields an empty string.
  if (GMIME_IS_MESSAGE_PART(part)) {
    GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
    if (inner == nullptr) return {};
    base::GObjectPtr<GMimeStream> sink(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, sink.get());
    return stream_bytes(sink.get());
  }
  return {};
}

std::string valid_utf8(std::string bytes) {
  // Pure ASCII skips full validation, and valid input is returned without repair.
  if (all_ascii(bytes) || base::utf8::is_valid(bytes)) return bytes;
  return base::utf8::repair(bytes);
}

}  // namespace mail::ingest
