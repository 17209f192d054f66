/*
 * Tests the helpers that build action specs and resources. It covers how ActionArgs reads text and
 * arrays from JSON, how a declared payload kind refuses other kinds, and how text_input and
 * payload shape a spec and what it returns when invoked.
 */
#include <gtest/gtest.h>

#include "actions/resource.hpp"

namespace {

using zelk_actions::ActionArgs;
using zelk_actions::ActionPayload;
using zelk_actions::EncodedAction;
namespace json = base::json;

TEST(ActionArgs, TextAndArrayReadOnlyTheirOwnShapes) {
  // "n" is a number and "list" a text, so text("n") and array("list") find nothing of the shape
  // asked for; a top-level array gives no fields at all.
  const auto args = ActionArgs::from_json(
      json::parse(R"({"value":"x","ids":["a",1],"n":3,"list":"not an array"})").value());
  EXPECT_EQ(args.text("value"), "x");
  EXPECT_EQ(args.text("n"), std::nullopt);
  EXPECT_EQ(args.text("missing"), std::nullopt);
  EXPECT_EQ(args.array("ids").size(), 2u);
  EXPECT_TRUE(args.array("list").empty());
  EXPECT_TRUE(args.array("missing").empty());
  EXPECT_TRUE(ActionArgs::from_json(json::Value::array()).array("ids").empty());
}

TEST(ActionSpec, DeclaredPayloadKindRefusesAnyOtherKind) {
  auto spec = zelk_actions::resource::derive_input(
      "go", "Go", zelk_actions::ActionClass::EffectOperation,
      [](const ActionArgs& args) -> EncodedAction {
        return ActionPayload{args.text("kind").value_or("mail.operation"), "{}"};
      });
  // Each invoke is checked against this kind: the default "mail.operation" passes, and a "kind"
  // argument of "mail.action" is refused with zelk.invalid_payload_kind.
  spec.with_payload_kind("mail.operation");
  EXPECT_TRUE(spec.invoke(ActionArgs{}));
  auto wrong = spec.invoke(ActionArgs{}.set("kind", "mail.action"));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().code, "zelk.invalid_payload_kind");
  // A refusal passes through unchanged.
  EXPECT_EQ(zelk_actions::resource::enforce_operation_type(
                zelk_actions::refuse("zelk.invalid_arguments", "m"), "mail.operation")
                .error()
                .message,
            "m");
}

TEST(ActionSpec, TextInputAndFixedPayloadShapes) {
  auto text = zelk_actions::resource::text_input(
      "rename", "Rename folder", "Name", "folder name…",
      [](std::string_view value) -> EncodedAction {
        return ActionPayload{"mail.action", "[" + std::string(value) + "]"};
      });
  ASSERT_EQ(text.params.size(), 1u);
  EXPECT_EQ(text.params[0].name, "value");
  EXPECT_EQ(text.params[0].description, "Name");
  EXPECT_EQ(text.placeholder, "folder name…");
  // With no "value" the handler gets an empty text, giving "[]"; a given value keeps its spaces,
  // so " a " gives "[ a ]".
  EXPECT_EQ(text.invoke(ActionArgs{})->bytes, "[]");
  EXPECT_EQ(text.invoke(ActionArgs{}.set("value", " a "))->bytes, "[ a ]");

  auto fixed =
      zelk_actions::resource::payload("open", "Open", zelk_actions::ActionClass::ViewOperation,
                                      ActionPayload{"mail.operation", "\"ComposeNew\""});
  // Both calls return the spec, so they chain; they set is_destructive and unavailable.
  fixed.destructive().unavailable_because("account_offline", "offline");
  // A fixed payload ignores the arguments, so an extra "x" yields the same result.
  EXPECT_EQ(fixed.invoke(ActionArgs{}), fixed.invoke(ActionArgs{}.set("x", 1)));
  EXPECT_TRUE(fixed.is_destructive);
  EXPECT_EQ(fixed.unavailable->code, "account_offline");

  zelk_actions::Resource root("mail.mailbox", "mail.mailbox", "Mailbox");
  // with_action and with_child return the resource, so the calls chain on root.
  root.with_action(fixed).with_child(zelk_actions::Resource("c", "k", "t"));
  EXPECT_EQ(root.actions.size(), 1u);
  EXPECT_EQ(root.children.at(0).id, "c");
}

}  // namespace
