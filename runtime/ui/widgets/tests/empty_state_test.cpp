// The welcome screen's widget as the window uses it: built with its texts, laid out over the
// whole window, activated by its button or by its semantic action.
#include "ui/empty_state.hpp"

#include <gtest/gtest.h>

#include "ui/icons.hpp"
#include "widget_host.hpp"

namespace zelk_ui {
namespace {

// The action id given here is the address that the semantic actions below use.
std::unique_ptr<EmptyState> welcome() {
  return std::make_unique<EmptyState>(
      EmptyState("Welcome to Mail")
          .with_icon(icon::MailRead)
          .with_message("Add your email account to start reading and sending mail.")
          .with_action_label("Add account")
          .with_action_id("mail.add-account"));
}

TEST(EmptyState, ButtonAndSemanticActionSetTheActivationFlagOnce) {
  testing::WidgetHost host(welcome(), {800, 600});
  auto& state = host.root<EmptyState>();
  host.frame();
  // The host lays the root out over its full 800 by 600 size.
  EXPECT_EQ(state.bounds_rect(), (Rect{0, 0, 800, 600}));
  ASSERT_TRUE(state.action_rect());
  const Rect button = *state.action_rect();
  EXPECT_EQ(state.hit_child(button.center()), CursorShape::Pointer);
  // Away from the button there is no cursor preference.
  EXPECT_EQ(state.hit_child({5, 5}), std::nullopt);

  struct Case {
    const char* name;
    Point press;
    Point release;
    bool activated;
  };
  // Activation needs both the press and the release to land on the button.
  const Case cases[] = {
      {"click on the button", button.center(), button.center(), true},
      {"pressed outside, released on it", {5, 5}, button.center(), false},
      {"pressed on it, released outside", button.center(), {5, 5}, false},
  };
  for (const auto& c : cases) {
    host.move(c.press);
    host.host().dispatch(PointerButton{PointerButtonKind::Primary, ButtonState::Pressed}, {});
    host.move(c.release);
    host.host().dispatch(PointerButton{PointerButtonKind::Primary, ButtonState::Released}, {});
    EXPECT_EQ(state.take_activated(), c.activated) << c.name;
    // A second take returns false, so each click sets the flag at most once and take_activated
    // clears it.
    EXPECT_FALSE(state.take_activated()) << c.name;
  }

  // Without keyboard focus the button leaves keys to whoever handles them next.
  for (const NamedKey key : {NamedKey::Enter, NamedKey::Space}) {
    host.move(button.center());
    // Neither key is reported handled, and neither activates the button.
    EXPECT_FALSE(host.key(key));
    EXPECT_FALSE(state.take_activated());
  }

  EXPECT_TRUE(host.host().perform({"mail.add-account", Invocation::Activate}));
  EXPECT_TRUE(state.take_activated());
  // Only Activate on the action's own id succeeds; Focus and unknown ids return false.
  EXPECT_FALSE(host.host().perform({"mail.add-account", Invocation::Focus}));
  EXPECT_FALSE(host.host().perform({"mail.other", Invocation::Activate}));
  // The failed actions leave the flag unset, after the take above cleared it.
  EXPECT_FALSE(state.activated());

  const auto node = state.accessibility();
  ASSERT_TRUE(node);
  EXPECT_EQ(node->label(), "Welcome to Mail");
  EXPECT_EQ(node->description(), "Add your email account to start reading and sending mail.");
  // The button's node is found by its action id and carries the action rect as its bounds.
  const AccessNode* add = node->find("mail.add-account");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->role(), AccessRole::Button);
  EXPECT_EQ(add->label(), "Add account");
  EXPECT_EQ(add->bounds(), button);
}

}  // namespace
}  // namespace zelk_ui
