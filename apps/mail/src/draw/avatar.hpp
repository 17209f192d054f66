#pragma once
// The avatar of a contact: a picture from the avatar service keyed by the MD5 digest of the
// address when the image store has one, else the contact's initials on a colour chosen from the
// address. Nothing is cached here; the picture cache is the image store's.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/message.hpp"
#include "state/image_store_handle.hpp"
#include "ui/geometry.hpp"

namespace zelk_ui {
class Scene;
class TextRenderer;
struct Theme;
}  // namespace zelk_ui

namespace mail::draw {

inline constexpr std::string_view kAvatarHost = "avatars.zelk.so";

// The 32 lower-case hex digits of the MD5 digest of `bytes`.
std::string md5_hex(std::string_view bytes);
// The picture's address: the trimmed address with ASCII letters lower-cased, digested.
std::string avatar_url(std::string_view address);
// One of eight palette colours, hashed from the address as stored and the seed.
zelk_ui::Color avatar_color(const zelk_ui::Theme& theme, std::string_view address,
                            std::uint8_t seed);
// Up to two upper-cased first letters of the name (or, without a name, the address); "?" for none.
std::string avatar_initials(const Contact& contact);

void draw_avatar(zelk_ui::Scene& scene, const zelk_ui::Affine& t, zelk_ui::TextRenderer& text,
                 const zelk_ui::Theme& theme, const ImageStoreHandle& images,
                 const Contact& contact, double cx, double cy, double r, std::uint8_t seed);

}  // namespace mail::draw
