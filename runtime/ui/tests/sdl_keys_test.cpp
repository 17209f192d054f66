#include "ui/hosts/sdl_keys.hpp"

#include <gtest/gtest.h>

namespace zelk_ui::hosts {
namespace {

SDL_KeyboardEvent key(Uint32 type, SDL_Keycode sym, Uint16 mod) {
  SDL_KeyboardEvent e{};
  e.type = type;
  e.keysym.sym = sym;
  e.keysym.mod = mod;
  return e;
}

TEST(SdlKeys, MergesTextDropsRepeatsAndGivesShortcutChordsTheirLetter) {
  using Events = std::vector<KeyEvent>;
  struct Case {
    const char* name;
    SDL_KeyboardEvent event;
    std::optional<std::string_view> text;
    Events expected;
  };
  const KeyEvent space{KeyState::Pressed, NamedKey::Space};
  const Case cases[] = {
      {"named key",
       key(SDL_KEYDOWN, SDLK_RETURN, 0),
       std::nullopt,
       {KeyEvent{KeyState::Pressed, NamedKey::Enter}}},
      {"space's own blank is not typed twice", key(SDL_KEYDOWN, SDLK_SPACE, 0), " ", {space}},
      {"shifted space's blank neither", key(SDL_KEYDOWN, SDLK_SPACE, KMOD_LSHIFT), " ", {space}},
      {"enter's own line break",
       key(SDL_KEYDOWN, SDLK_KP_ENTER, 0),
       "\r",
       {KeyEvent{KeyState::Pressed, NamedKey::Enter}}},
      {"tab's own character",
       key(SDL_KEYDOWN, SDLK_TAB, 0),
       "\t",
       {KeyEvent{KeyState::Pressed, NamedKey::Tab}}},
      {"other text behind a named key is kept",
       key(SDL_KEYDOWN, SDLK_SPACE, 0),
       "日本",
       {space, KeyEvent{KeyState::Pressed, "日本"}}},
      {"a blank behind another named key is kept",
       key(SDL_KEYDOWN, SDLK_LEFT, 0),
       " ",
       {KeyEvent{KeyState::Pressed, NamedKey::ArrowLeft}, KeyEvent{KeyState::Pressed, " "}}},
      {"space release",
       key(SDL_KEYUP, SDLK_SPACE, 0),
       std::nullopt,
       {KeyEvent{KeyState::Released, NamedKey::Space}}},
      {"plain letter takes the text",
       key(SDL_KEYDOWN, SDLK_a, KMOD_SHIFT),
       "A",
       {KeyEvent{KeyState::Pressed, "A"}}},
      {"layout text beats the key code",
       key(SDL_KEYDOWN, SDLK_q, 0),
       "a",
       {KeyEvent{KeyState::Pressed, "a"}}},
      {"control chord",
       key(SDL_KEYDOWN, SDLK_f, KMOD_LCTRL),
       std::nullopt,
       {KeyEvent{KeyState::Pressed, "f"}}},
      {"super chord",
       key(SDL_KEYDOWN, SDLK_a, KMOD_LGUI),
       std::nullopt,
       {KeyEvent{KeyState::Pressed, "a"}}},
      {"shifted chord",
       key(SDL_KEYDOWN, SDLK_z, KMOD_LCTRL | KMOD_LSHIFT),
       std::nullopt,
       {KeyEvent{KeyState::Pressed, "Z"}}},
      {"release keeps the letter",
       key(SDL_KEYUP, SDLK_u, 0),
       std::nullopt,
       {KeyEvent{KeyState::Released, "u"}}},
      {"question mark",
       key(SDL_KEYDOWN, SDLK_SLASH, KMOD_LSHIFT),
       "?",
       {KeyEvent{KeyState::Pressed, "?"}}},
      {"function key without a name", key(SDL_KEYDOWN, SDLK_F1, 0), std::nullopt, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(key_events_for(c.event, c.text), c.expected) << c.name;
  const Modifiers m = modifiers_for(KMOD_RCTRL | KMOD_LALT);
  EXPECT_TRUE(m.control && m.alt && !m.shift && !m.super_key);
}

}  // namespace
}  // namespace zelk_ui::hosts
