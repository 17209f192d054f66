/*
 * Draws a contact's avatar in one of two ways. If the image store holds a non-empty picture under
 * avatar_url of the address, that picture is drawn; otherwise the contact's initials are painted
 * on a palette colour through zelk_ui::Avatar. The URL, colour and initials are separate functions
 * so each can be used alone. Nothing is kept between calls.
 */
#include "draw/avatar.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/codec.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "ui/painters/avatar.hpp"
#include "ui/scene.hpp"
#include "ui/services/image_store.hpp"
#include "ui/theme.hpp"

namespace mail::draw {

namespace {

bool is_separator(char32_t c) {
  // A new initial is taken after any of these, so "john.doe@host" yields "JD" and "j_smith" yields
  // "JS".
  return c == U'.' || c == U'@' || c == U'_' || base::unicode::is_white_space(c);
}

// Full Unicode upper-casing of one character; "ß" gives "SS".
std::string upper_case(char32_t c) {
  // Upper-casing a whole string rather than one code unit is what lets one character expand to
  // several.
  icu::UnicodeString s(static_cast<UChar32>(c));
  s.toUpper(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace

std::string md5_hex(std::string_view bytes) {
  const auto digest = base::md5(bytes);
  return base::hex_lower(
      std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::string avatar_url(std::string_view address) {
  const std::string key = base::ascii::to_lower(base::unicode::trim(address));
  return "https://" + std::string(kAvatarHost) + "/avatar/" + md5_hex(key) + "?s=96&d=404";
}

zelk_ui::Color avatar_color(const zelk_ui::Theme& theme, std::string_view address,
                            std::uint8_t seed) {
  // The seed starts the hash and each byte of the address, as stored, is mixed in by multiplying
  // by 31. For example, seed 0 and address "a" give h = 97, and 97 & 7 = 1 picks control_fill.
  std::uint32_t h = seed;
  for (const char c : address) h = h * 31u + static_cast<unsigned char>(c);
  const std::array<zelk_ui::Color, 8> palette = {theme.accent,
                                                 theme.control_fill,
                                                 theme.avatar_tone_1,
                                                 theme.highlight,
                                                 theme.avatar_tone_2,
                                                 theme.avatar_tone_3,
                                                 zelk_ui::Color::rgb8(217, 70, 239),
                                                 zelk_ui::Color::rgb8(20, 184, 166)};
  // The low three bits give an index 0-7, which matches the eight palette entries.
  return palette[h & 7u];
}

std::string avatar_initials(const Contact& contact) {
  const std::string_view source = contact.name ? std::string_view(*contact.name) : contact.address;
  std::vector<char32_t> firsts;
  bool in_piece = false;
  // Scanning stops once two first letters are found, so the rest of a long name is never decoded.
  for (std::size_t pos = 0; pos < source.size() && firsts.size() < 2;) {
    const auto [c, length] = base::utf8::decode_at(source, pos);
    pos += length;
    if (is_separator(c)) {
      in_piece = false;
    } else if (!in_piece) {
      in_piece = true;
      firsts.push_back(c);
    }
  }
  if (firsts.empty()) return "?";
  std::string out;
  // Because of full case mapping, the result can be longer than two characters, for example "SS"
  // for "ß".
  for (const char32_t c : firsts) out += upper_case(c);
  return out;
}

void draw_avatar(zelk_ui::Scene& scene, const zelk_ui::Affine& t, zelk_ui::TextRenderer& text,
                 const zelk_ui::Theme& theme, const ImageStoreHandle& images,
                 const Contact& contact, double cx, double cy, double r, std::uint8_t seed) {
  const zelk_ui::Rect square{cx - r, cy - r, cx + r, cy + r};
  std::shared_ptr<const zelk_ui::Image> picture;
  if (images) picture = images->get(avatar_url(contact.address));
  // A picture with zero width or height would divide by zero in the scale, so it falls back to the
  // initials.
  if (picture && picture->width > 0 && picture->height > 0) {
    const double d = 2 * r;
    const double w = picture->width;
    const double h = picture->height;
    // The larger of the two ratios makes the picture cover the whole square, and the overflow is
    // centred. For example, r = 20 and an 80x40 image give s = 1, and x starts at cx - 40, so 20
    // units hang off each side.
    const double s = std::max(d / w, d / h);
    const zelk_ui::Affine placement{s, 0, 0, s, cx - r + (d - s * w) / 2, cy - r + (d - s * h) / 2};
    // The layer object lives until the return, so the image is drawn while it is open over the
    // square with radius r.
    const zelk_ui::SceneLayer circle(scene, t, square, r, 1.0f);
    scene.draw_image(t, *picture, placement);
    return;
  }
  zelk_ui::Avatar::draw_at(scene, t, square, avatar_initials(contact),
                           avatar_color(theme, contact.address, seed), theme, text);
}

}  // namespace mail::draw
