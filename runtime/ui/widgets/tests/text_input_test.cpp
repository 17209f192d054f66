/*
 * Drives TextInput through a headless WidgetHost, or directly, to check its behaviour: editing by
 * characters and clusters, caret and selection, which keys it leaves to its owner, text repair,
 * pointer placement and drag selection, secret painting, placeholder drawing, horizontal scrolling
 * and semantic actions. Most tests build a focused field, call host.frame() once so layout gives
 * it bounds, send presses, and then compare text(), caret() and selection(). Caret and selection
 * are character (code point) indices, not byte offsets, so every expected number counts each code
 * point as one. The painting tests skip the host, call apply_layout_external and draw on a
 * RecordingScene, and inspect the recorded ops.
 */
#include "ui/widgets/text_input.hpp"

#include <gtest/gtest.h>

#include <variant>

#include "document/document.hpp"
#include "ui/recording_scene.hpp"
#include "ui/test_text.hpp"
#include "ui/theme.hpp"
#include "widget_host.hpp"

namespace zelk_ui {
namespace {

using testing::WidgetHost;

// One key press, either a named key or typed text, with the modifiers held during it.
struct Press {
  std::variant<NamedKey, std::string> key;
  Modifiers modifiers = {};
};

// Shorthand modifier sets for the case tables below.
constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kControl{.control = true};

// Gives focus up front because an unfocused field leaves every key event unhandled, as the second
// test shows.
std::unique_ptr<TextInput> focused_field(InputKind kind, std::string_view text) {
  auto field = std::make_unique<TextInput>(kind, text);
  field->focus();
  return field;
}

// Sends the press to key() or type() depending on which alternative the variant holds, and returns
// whether the field handled the press.
bool press(WidgetHost& host, const Press& p) {
  if (const auto* named = std::get_if<NamedKey>(&p.key)) return host.key(*named, p.modifiers);
  return host.type(std::get<std::string>(p.key), p.modifiers);
}

// Every case starts with the caret after the initial text, because the constructor goes through
// set_text, which puts the caret at the end.
TEST(TextInput, EditsByCharactersWithCaretAndSelection) {
  struct Case {
    const char* name;
    InputKind kind;
    std::string initial;
    std::vector<Press> presses;
    std::string text;
    // An empty selection means anchor and caret meet; otherwise selection is the ordered (start,
    // end) pair, whichever end the caret is on.
    std::size_t caret;
    std::optional<std::pair<std::size_t, std::size_t>> selection;
  };
  // Worked example, "Shift+Left over two characters then Backspace": the caret starts at 4 after
  // "añb😀", two extending Left steps give the selection (2, 4), and Backspace erases "b😀", which
  // leaves "añ" with the caret at 2.
  const Case cases[] = {
      {"multi-byte typing counts characters",
       InputKind::Text,
       "",
       {{"é"}, {"日本"}, {"😀"}},
       "é日本😀",
       4,
       {}},
      {"Backspace removes one whole character",
       InputKind::Text,
       "aé😀",
       {{NamedKey::Backspace}},
       "aé",
       2,
       {}},
      // A letter with its combining mark, an emoji with its skin tone: one step, one deletion.
      {"Backspace removes a whole cluster",
       InputKind::Text,
       "ae\u0301\U0001F44D\U0001F3FD",
       {{NamedKey::Backspace}, {NamedKey::Backspace}},
       "a",
       1,
       {}},
      {"Left steps over a cluster, so typing never lands inside one",
       InputKind::Text,
       "e\u0301\U0001F44D\U0001F3FD",
       {{NamedKey::ArrowLeft}, {"Y"}, {NamedKey::ArrowLeft}, {NamedKey::ArrowLeft}, {"X"}},
       "Xe\u0301Y\U0001F44D\U0001F3FD",
       1,
       {}},
      {"Right and Delete step over a cluster",
       InputKind::Text,
       "e\u0301\U0001F1EB\U0001F1F7z",
       {{NamedKey::Home}, {NamedKey::ArrowRight}, {NamedKey::Delete}},
       "e\u0301z",
       2,
       {}},
      {"Home then Delete",
       InputKind::Text,
       "ñandú",
       {{NamedKey::Home}, {NamedKey::Delete}},
       "andú",
       0,
       {}},
      {"arrow left then insert between characters",
       InputKind::Text,
       "a😀",
       {{NamedKey::ArrowLeft}, {"ü"}},
       "aü😀",
       2,
       {}},
      {"Shift+Home selects to the start and typing replaces it",
       InputKind::Text,
       "hello wörld",
       {{NamedKey::Home, kShift}, {"X"}},
       "X",
       1,
       {}},
      {"Shift+Left over two characters then Backspace",
       InputKind::Text,
       "añb😀",
       {{NamedKey::ArrowLeft, kShift}, {NamedKey::ArrowLeft, kShift}, {NamedKey::Backspace}},
       "añ",
       2,
       {}},
      {"a selection stays while extending",
       InputKind::Text,
       "abc",
       {{NamedKey::ArrowLeft, kShift}, {NamedKey::ArrowLeft, kShift}},
       "abc",
       1,
       std::pair<std::size_t, std::size_t>{1, 3}},
      {"Left collapses a selection to its start",
       InputKind::Text,
       "abc",
       {{NamedKey::ArrowLeft, kShift}, {NamedKey::ArrowLeft, kShift}, {NamedKey::ArrowLeft}},
       "abc",
       1,
       {}},
      {"Right collapses a selection to its end",
       InputKind::Text,
       "abc",
       {{NamedKey::Home, kShift}, {NamedKey::ArrowRight}},
       "abc",
       3,
       {}},
      {"Control+A then typing replaces everything",
       InputKind::Text,
       "old",
       {{"a", kControl}, {"né"}},
       "né",
       2,
       {}},
      {"Delete removes the selection only",
       InputKind::Text,
       "abcd",
       {{NamedKey::Home},
        {NamedKey::ArrowRight},
        {NamedKey::ArrowRight, kShift},
        {NamedKey::Delete}},
       "acd",
       1,
       {}},
      {"edges: Backspace at the start, Delete at the end",
       InputKind::Text,
       "x",
       {{NamedKey::Delete}, {NamedKey::Home}, {NamedKey::Backspace}},
       "x",
       0,
       {}},
      {"Space inserts a blank; controls are dropped",
       InputKind::Text,
       "a",
       {{NamedKey::Space}, {"b\x01\tc"}},
       "a b c",
       5,
       {}},
      {"a single line turns a typed line break into a blank",
       InputKind::Email,
       "",
       {{"a\r\nb"}},
       "a b",
       3,
       {}},
      {"multi-line: Enter breaks the line, Up keeps the column",
       InputKind::Multiline,
       "abc",
       {{NamedKey::Enter}, {"de"}, {NamedKey::ArrowUp}},
       "abc\nde",
       2,
       {}},
      {"multi-line: Down past a short line lands at its end",
       InputKind::Multiline,
       "abcd\nx\nyz",
       {{NamedKey::Home, kControl}, {NamedKey::End}, {NamedKey::ArrowDown}},
       "abcd\nx\nyz",
       6,
       {}},
      {"multi-line: Home and End stay on the caret's line",
       InputKind::Multiline,
       "ab\ncde",
       {{NamedKey::Home}, {NamedKey::Delete}, {NamedKey::End, kShift}},
       "ab\nde",
       5,
       std::pair<std::size_t, std::size_t>{3, 5}},
  };
  // Each case gets a fresh host, so no focus, caret or scroll state carries over from the previous
  // case.
  for (const auto& c : cases) {
    WidgetHost host(focused_field(c.kind, c.initial), {300, 120});
    auto& field = host.root<TextInput>();
    // The first frame lays the field out before any input arrives.
    host.frame();
    // Every press must report handled; false would mean the key went on to the field's owner.
    for (const auto& p : c.presses) EXPECT_TRUE(press(host, p)) << c.name;
    EXPECT_EQ(field.text(), c.text) << c.name;
    EXPECT_EQ(field.caret(), c.caret) << c.name;
    EXPECT_EQ(field.selection(), c.selection) << c.name;
  }
}

// The field stays Search kind, which is single-line, so Enter and the vertical arrows are left
// unhandled together with the shortcut, Escape and Tab, and none of them changes the text.
TEST(TextInput, LeavesUnfocusedTypingShortcutsAndSubmitKeysToItsOwner) {
  WidgetHost host(std::make_unique<TextInput>(InputKind::Search, "q"), {300, 40});
  auto& field = host.root<TextInput>();
  host.frame();
  // There is no focus yet, so typing is not handled and the text stays "q".
  EXPECT_FALSE(host.type("x"));
  EXPECT_EQ(field.text(), "q");
  field.focus();
  EXPECT_FALSE(host.type("f", kControl));
  EXPECT_FALSE(host.key(NamedKey::Enter));
  EXPECT_FALSE(host.key(NamedKey::ArrowUp));
  EXPECT_FALSE(host.key(NamedKey::Escape));
  EXPECT_FALSE(host.key(NamedKey::Tab));
  EXPECT_EQ(field.text(), "q");
}

// set_text repairs bad UTF-8, turns a line break into a blank in a single-line kind, and puts the
// caret at the end; passing identical text leaves caret and selection alone.
TEST(TextInput, SetTextRepairsAndPlacesTheCaretAtTheEnd) {
  TextInput field(InputKind::Host);
  field.select(0, 0);
  // The invalid byte becomes U+FFFD, three bytes in UTF-8, and the trailing line break becomes a
  // space.
  field.set_text("mail\xff.example\n");
  EXPECT_EQ(field.text(), "mail\xef\xbf\xbd.example ");
  // 14 characters: "mail" is 4, the replacement character 1, ".example" 8 and the space 1.
  EXPECT_EQ(field.char_count(), 14u);
  EXPECT_EQ(field.caret(), 14u);
  // select clamps each end to the length on its own, so 99 becomes 14.
  field.select(2, 99);
  EXPECT_EQ(field.selection(), (std::pair<std::size_t, std::size_t>{2, 14}));
  EXPECT_EQ(field.selected_text(), "il\xef\xbf\xbd.example ");
  field.set_text(field.text());  // the same text again keeps caret and selection
  EXPECT_EQ(field.selection(), (std::pair<std::size_t, std::size_t>{2, 14}));
  // New text resets both caret and anchor to its end (5), so the selection is gone.
  field.set_text("other");
  EXPECT_EQ(field.selection(), std::nullopt);
  EXPECT_EQ(field.caret(), 5u);
}

TEST(TextInput, ClickPlacesTheCaretAndDragSelects) {
  // The test renderer advances 7 px a character at 14 px; the framed text starts 10 px in.
  WidgetHost host(std::make_unique<TextInput>(InputKind::Text, "abcdef"), {300, 40});
  // Bounds come from the first frame; the window is 300 by 40 at scale 1.
  auto& field = host.root<TextInput>();
  host.frame();
  // x = 10 + 14 + 1 = 25 falls one pixel into the third character's cell, and the test expects
  // that to hit index 2.
  host.click({10 + 2 * 7 + 1, 20});
  EXPECT_TRUE(field.focused());
  EXPECT_EQ(field.caret(), 2u);
  host.move({10 + 1 * 7, 20});
  // A separate press at x = 17 places caret and anchor at 1 and starts a drag, so that the next
  // move extends the selection.
  host.host().dispatch(PointerButton{PointerButtonKind::Primary, ButtonState::Pressed}, {});
  host.move({10 + 4 * 7, 20});
  // The move to x = 38 extends the caret to 4 before the release ends the drag, giving the
  // selection (1, 4).
  host.host().dispatch(PointerButton{PointerButtonKind::Primary, ButtonState::Released}, {});
  EXPECT_EQ(field.selection(), (std::pair<std::size_t, std::size_t>{1, 4}));
  host.move({200, 20});  // a move after the release no longer selects
  EXPECT_EQ(field.selection(), (std::pair<std::size_t, std::size_t>{1, 4}));
  // hit_child answers the text cursor anywhere inside the bounds, whether or not the field is
  // focused.
  EXPECT_EQ(host.root<TextInput>().hit_child({5, 5}), CursorShape::Text);
}

TEST(TextInput, SecretFieldPaintsBulletsAndExposesNoValue) {
  TextInput field(InputKind::Password, "hunter2");
  field.set_secret(true);
  field.focus();
  // With bounds set directly there is no frame loop; draw runs by hand below.
  field.apply_layout_external({0, 0, 200, 34});
  RecordingScene scene;
  TestTextRenderer text;
  DrawContext cx;
  // When secret is set, draw lays out one bullet per character, so seven characters paint as seven
  // bullets and nothing else is painted as text.
  field.draw(scene, Affine::identity(), text, Theme::dark(), cx);
  const auto texts = scene.texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "•••••••");
  const auto node = field.accessibility();
  ASSERT_TRUE(node);
  // The accessibility node leaves the value out and marks it protected.
  EXPECT_FALSE(node->value().has_value());
  EXPECT_TRUE(node->states().protected_value);
  EXPECT_TRUE(node->states().focused);

  // The same field without the flag shows and exposes its text.
  field.set_secret(false);
  // The kind stays Password; only the secret flag hides the text.
  EXPECT_EQ(field.accessibility()->value(), "hunter2");
  EXPECT_EQ(field.kind(), InputKind::Password);
}

TEST(TextInput, PaintsPlaceholderWhenEmptyAndOnlyTheTextAreaWhenLocal) {
  // local() makes an unframed Plain field, so draw paints no rounded frame and the text area
  // equals the bounds.
  auto field = TextInput::local().with_placeholder("Search");
  field.apply_layout_external({30, 10, 230, 40});
  RecordingScene scene;
  TestTextRenderer text;
  DrawContext cx;
  field.draw(scene, Affine::identity(), text, Theme::dark(), cx);
  // Empty text paints only the placeholder, and an unfocused field draws no caret.
  EXPECT_EQ(scene.texts(), std::vector<std::string>{"Search"});
  EXPECT_TRUE(scene.ops_of(RecordedOp::Kind::FillRoundRect).empty());
  // The clip layer that draw opens is closed again by the time draw returns.
  EXPECT_EQ(scene.open_layers(), 0);
  // With no accessibility label set, the placeholder serves as the label.
  EXPECT_EQ(field.accessibility()->label(), "Search");
  EXPECT_EQ(field.accessibility()->value(), "");

  // Focused: a caret at the text's start, and the dirty flag follows changes only.
  field.clear_dirty();
  field.focus();
  // Focus changed, so the field is dirty again.
  EXPECT_TRUE(field.is_dirty());
  scene.clear();
  field.draw(scene, Affine::identity(), text, Theme::dark(), cx);
  const auto fills = scene.ops_of(RecordedOp::Kind::FillRect);
  // The only FillRect is the caret; with empty text and no frame it sits at the area's left edge,
  // x = 30.
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].rect.x0, 30);
  field.clear_dirty();
  // A second focus() changes nothing, so the field stays clean.
  field.focus();
  EXPECT_FALSE(field.is_dirty());
}

TEST(TextInput, LongSingleLineScrollsToKeepTheCaretInView) {
  auto field = TextInput::local();
  field.apply_layout_external({0, 0, 70, 20});
  // 30 characters at 7 px each make 210 px of text in a 70 px area.
  field.set_text(std::string(30, 'x'));  // 210 px of text in a 70 px area
  field.focus();
  RecordingScene scene;
  TestTextRenderer text;
  DrawContext cx;
  field.draw(scene, Affine::identity(), text, Theme::dark(), cx);
  const auto caret = scene.ops_of(RecordedOp::Kind::FillRect);
  // The caret sits after the last character, so the field scrolls until the caret's right edge is
  // at most 70.
  ASSERT_EQ(caret.size(), 1u);
  EXPECT_LE(caret[0].rect.x1, 70.0);
  EXPECT_GE(caret[0].rect.x0, 60.0);
  // Moving the caret to 0 scrolls back until the caret is at the area's left edge.
  field.set_caret(0);
  scene.clear();
  field.draw(scene, Affine::identity(), text, Theme::dark(), cx);
  EXPECT_EQ(scene.ops_of(RecordedOp::Kind::FillRect)[0].rect.x0, 0.0);
}

TEST(TextInput, SemanticActionsSetTheValueAndTheFocus) {
  auto field = TextInput(InputKind::Email).with_semantic_id("field:1");
  zelk_document::Document doc;
  // An action applies only when its address equals the id given to with_semantic_id.
  EXPECT_TRUE(field.perform_semantic_action({"field:1", SetValue{"a@b.example"}}, doc));
  EXPECT_EQ(field.text(), "a@b.example");
  EXPECT_TRUE(field.perform_semantic_action({"field:1", Invocation::Focus}, doc));
  EXPECT_TRUE(field.focused());
  // A different address is not this field's, so the action is refused.
  EXPECT_FALSE(field.perform_semantic_action({"field:2", Invocation::Focus}, doc));
  EXPECT_EQ(field.accessibility()->semantic_id(), "field:1");
}

}  // namespace
}  // namespace zelk_ui
