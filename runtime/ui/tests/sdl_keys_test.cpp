/*
 * Tests KeyTranslator's mapping of SDL key and text-input events to toolkit events. Helpers build
 * queues of synthetic SDL events, and field_text plays a queue into a focused local TextInput, so
 * the cases can check that each typed character arrives exactly once and that chords act instead
 * of typing. A second table checks single presses and releases against the KeyEvent expected or
 * none, plus modifiers_for's mapping of SDL modifier bits.
 */
#include "ui/hosts/sdl_keys.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <variant>
#include <vector>

#include "document/document.hpp"
#include "ui/widgets/text_input.hpp"

namespace zelk_ui::hosts {
namespace {

// One queued SDL event: a key press or release, or a text-input event.
using Queued = std::variant<SDL_KeyboardEvent, std::string>;

// Only type, keycode, scancode and modifiers are set; every other field stays zero.
SDL_KeyboardEvent key(Uint32 type, SDL_Keycode sym, Uint16 mod) {
  SDL_KeyboardEvent e{};
  e.type = type;
  e.keysym.sym = sym;
  // The scancode is taken from the keycode's low nine bits.
  e.keysym.scancode = static_cast<SDL_Scancode>(sym & 0x1ff);  // distinct per key is enough here
  e.keysym.mod = mod;
  return e;
}

// A key pressed and released with `mod` held, SDL's text (if any) queued behind the press.
void tap(std::vector<Queued>& q, SDL_Keycode sym, Uint16 mod, std::string text = {}) {
  q.emplace_back(key(SDL_KEYDOWN, sym, mod));
  if (!text.empty()) q.emplace_back(std::move(text));
  q.emplace_back(key(SDL_KEYUP, sym, mod));
}

// `text` as a fast typist or an auto-typer on a US layout gives it: Shift goes down with the
// shifted key and everything is already queued when the frame takes it.
std::vector<Queued> typed_us(std::string_view text) {
  // kShifted[i] is the US shifted form of kBase[i]: '@' at index 2 pairs with '2', and '"' at
  // index 17 pairs with '\''.
  static constexpr std::string_view kShifted = "~!@#$%^&*()_+{}|:\"<>?";
  static constexpr std::string_view kBase = "`1234567890-=[]\\;',./";
  std::vector<Queued> q;
  for (const char c : text) {
    const bool upper = std::isupper(static_cast<unsigned char>(c)) != 0;
    const auto shifted = kShifted.find(c);
    // An unshifted character is tapped with its own value as keycode, space as SDLK_SPACE, with no
    // modifier held.
    if (!upper && shifted == std::string_view::npos) {
      tap(q, c == ' ' ? SDL_Keycode{SDLK_SPACE} : SDL_Keycode{c}, 0, std::string(1, c));
      continue;
    }
    // Uppercase letters press their lowercase key; shifted signs press their base key, found at
    // the same index.
    const SDL_Keycode sym = upper ? std::tolower(static_cast<unsigned char>(c)) : kBase[shifted];
    // Shift is pressed with its own modifier bit, and its release carries none, as the keycode
    // sequence of a real press would.
    q.emplace_back(key(SDL_KEYDOWN, SDLK_LSHIFT, KMOD_LSHIFT));
    tap(q, sym, KMOD_LSHIFT, std::string(1, c));
    q.emplace_back(key(SDL_KEYUP, SDLK_LSHIFT, 0));
  }
  return q;
}

// Plays the queue through a translator into a focused text field and returns the field's text.
std::string field_text(const std::vector<Queued>& queue) {
  // A new translator and field for each queue, so no held modifier or pending press carries
  // between cases.
  KeyTranslator keys;
  TextInput field = TextInput::local();
  field.set_focus(true);
  zelk_document::Document doc;
  for (const Queued& q : queue) {
    const auto* k = std::get_if<SDL_KeyboardEvent>(&q);
    const auto translated = k ? keys.key(*k) : keys.text(std::get<std::string>(q));
    // Events the translator withholds, such as a plain letter press waiting for its text, reach
    // the field as nothing.
    if (!translated) continue;
    bool handled = false;
    // The handled flag is not checked, and the scale is fixed at 1.0.
    field.handle_event(translated->event, translated->modifiers, doc, handled, 1.0);
  }
  return field.text();
}

TEST(SdlKeys, EveryKeyTypesItsCharacterOnce) {
  struct Case {
    const char* name;
    std::vector<Queued> queue;
    std::string expected;
  };
  std::vector<Queued> altgr;
  // AltGr is modelled as right Alt held; its text must still be typed.
  altgr.emplace_back(key(SDL_KEYDOWN, SDLK_RALT, KMOD_RALT));
  tap(altgr, SDLK_q, KMOD_RALT, "@");
  altgr.emplace_back(key(SDL_KEYUP, SDLK_RALT, 0));
  std::vector<Queued> dead;
  // A dead acute key is tapped with no text, so only the composed "é" after it may reach the
  // field.
  tap(dead, 0xb4, 0);  // a dead acute gives no text of its own
  tap(dead, SDLK_e, 0, "é");
  std::vector<Queued> select_all = typed_us("abc");
  // Control+A after "abc" selects everything, so the next "x" replaces it, leaving "x".
  tap(select_all, SDLK_a, KMOD_LCTRL);
  tap(select_all, SDLK_x, 0, "x");
  std::vector<Queued> alt_chord = typed_us("a");
  // The text that comes with a left-Alt chord must be dropped, leaving only "a".
  tap(alt_chord, SDLK_f, KMOD_LALT, "f");  // X11 gives Alt+F the text "f"
  std::vector<Queued> repeat;
  // Two presses without a release between them, each followed by its text, must type "kk".
  repeat.emplace_back(key(SDL_KEYDOWN, SDLK_k, 0));
  repeat.emplace_back(std::string("k"));
  repeat.emplace_back(key(SDL_KEYDOWN, SDLK_k, 0));
  repeat.emplace_back(std::string("k"));
  repeat.emplace_back(key(SDL_KEYUP, SDLK_k, 0));
  std::vector<Queued> input_method;
  // Text with no key event, as an input method delivers it.
  input_method.emplace_back(std::string("日本"));
  std::vector<Queued> shifted_space;
  tap(shifted_space, SDLK_SPACE, KMOD_LSHIFT, " ");

  const Case cases[] = {
      {"names with Shift held", typed_us("Alice Example"), "Alice Example"},
      {"shifted signs and digits", typed_us("Blue sky\"42"), "Blue sky\"42"},
      {"an address", typed_us("a.b@example.com"), "a.b@example.com"},
      {"AltGr types its character", altgr, "@"},
      {"a dead key composes", dead, "é"},
      {"Control+A selects instead of typing", select_all, "x"},
      {"a left-Alt chord types nothing", alt_chord, "a"},
      {"a held key repeats", repeat, "kk"},
      {"input-method text without a key", input_method, "日本"},
      {"Shift+Space gives one blank", shifted_space, " "},
  };
  for (const Case& c : cases) EXPECT_EQ(field_text(c.queue), c.expected) << c.name;
}

TEST(SdlKeys, PressesGiveCommandsAndReleasesKeepTheirLetter) {
  struct Case {
    const char* name;
    SDL_KeyboardEvent event;
    std::optional<KeyEvent> expected;
  };
  // Named keys give events on press and release; a plain or shifted letter press, or Shift alone,
  // gives nothing because its text event types it. Control and Super chords give the letter,
  // uppercase with Shift held, right Alt is no chord, a release keeps its letter, and Control+F1
  // gives nothing.
  const Case cases[] = {
      {"named key", key(SDL_KEYDOWN, SDLK_RETURN, 0), KeyEvent{KeyState::Pressed, NamedKey::Enter}},
      {"keypad enter", key(SDL_KEYDOWN, SDLK_KP_ENTER, 0),
       KeyEvent{KeyState::Pressed, NamedKey::Enter}},
      {"space release", key(SDL_KEYUP, SDLK_SPACE, 0),
       KeyEvent{KeyState::Released, NamedKey::Space}},
      {"a plain letter waits for its text", key(SDL_KEYDOWN, SDLK_a, 0), std::nullopt},
      {"a shifted letter too", key(SDL_KEYDOWN, SDLK_a, KMOD_LSHIFT), std::nullopt},
      {"Shift alone", key(SDL_KEYDOWN, SDLK_LSHIFT, KMOD_LSHIFT), std::nullopt},
      {"control chord", key(SDL_KEYDOWN, SDLK_f, KMOD_LCTRL), KeyEvent{KeyState::Pressed, "f"}},
      {"super chord", key(SDL_KEYDOWN, SDLK_a, KMOD_LGUI), KeyEvent{KeyState::Pressed, "a"}},
      {"shifted chord", key(SDL_KEYDOWN, SDLK_z, KMOD_LCTRL | KMOD_LSHIFT),
       KeyEvent{KeyState::Pressed, "Z"}},
      {"AltGr is no chord", key(SDL_KEYDOWN, SDLK_q, KMOD_RALT), std::nullopt},
      {"release keeps the letter", key(SDL_KEYUP, SDLK_u, 0), KeyEvent{KeyState::Released, "u"}},
      {"function key without a name", key(SDL_KEYDOWN, SDLK_F1, KMOD_LCTRL), std::nullopt},
  };
  for (const Case& c : cases) {
    KeyTranslator keys;
    const auto got = keys.key(c.event);
    // Only the event is compared, not the modifiers that come with it.
    EXPECT_EQ(got ? std::optional(got->event) : std::nullopt, c.expected) << c.name;
  }
  // Right Control and left Alt both map, so the side of a modifier does not matter.
  const Modifiers m = modifiers_for(KMOD_RCTRL | KMOD_LALT);
  EXPECT_TRUE(m.control && m.alt && !m.shift && !m.super_key);
}

}  // namespace
}  // namespace zelk_ui::hosts
