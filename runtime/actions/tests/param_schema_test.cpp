/*
 * Tests check_schema against a table of schema and value pairs, and check_arguments, which checks
 * an action's parameters against their schemas only when the arguments carry them.
 */
#include <gtest/gtest.h>

#include "actions/param_schema.hpp"
#include "actions/resource.hpp"

namespace {

namespace json = base::json;

TEST(ParamSchema, ChecksTypesCountsAndItems) {
  struct Case {
    const char* name;
    const char* schema;
    const char* value;
    bool accepted;
  };
  // Lengths count characters, not bytes: "éé" is four UTF-8 bytes yet passes maxLength 2. Unknown
  // types, bounds that are not non-negative integers and a schema that is not an object are
  // refused, while unknown keywords such as pattern are ignored.
  const Case cases[] = {
      {"type matches", R"({"type":"string"})", R"("a")", true},
      {"type differs", R"({"type":"string"})", "1", false},
      {"integer is not any number", R"({"type":"integer"})", "1.5", false},
      {"unknown type refuses", R"({"type":"text"})", R"("a")", false},
      {"length counts characters", R"({"maxLength":2})", R"("éé")", true},
      {"too long", R"({"maxLength":2})", R"("abc")", false},
      {"too short", R"({"minLength":1})", R"("")", false},
      {"item refused", R"({"items":{"type":"string"}})", R"(["a",2])", false},
      {"nested items", R"({"items":{"items":{"maxLength":1}}})", R"([["a"],["bc"]])", false},
      {"too few items", R"({"minItems":1})", "[]", false},
      {"too many items", R"({"maxItems":1})", "[1,2]", false},
      {"a bound that is no count refuses", R"({"maxItems":"3"})", "[]", false},
      {"a negative bound refuses", R"({"minLength":-1})", R"("a")", false},
      {"unknown keywords are ignored", R"({"pattern":"^x$"})", R"("a")", true},
      {"a schema that is no object refuses", "[]", "1", false},
  };
  for (const Case& c : cases) {
    // Both texts are parsed with value(), so every table entry must be valid JSON.
    const auto checked =
        zelk_actions::check_schema(json::parse(c.schema).value(), json::parse(c.value).value());
    EXPECT_EQ(checked.has_value(), c.accepted) << c.name;
  }
}

TEST(ParamSchema, ArgumentsAreCheckedOnlyWhenGiven) {
  auto spec = zelk_actions::resource::payload("go", "Go", zelk_actions::ActionClass::DocumentChange,
                                              zelk_actions::ActionPayload{"k", "{}"});
  spec.with_param(zelk_actions::ActionParam::array("ids", "Ids")
                      .with_schema(json::parse(R"({"minItems":1})").value()));
  // With no "ids" given, minItems is not checked; an empty array given as "ids" is refused with
  // zelk.invalid_arguments and a message naming the parameter.
  EXPECT_TRUE(zelk_actions::check_arguments(spec, zelk_actions::ActionArgs{}));
  const auto refused = zelk_actions::check_arguments(
      spec, zelk_actions::ActionArgs{}.set("ids", json::Value::array()));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "zelk.invalid_arguments");
  EXPECT_NE(refused.error().message.find("ids"), std::string::npos);
}

}  // namespace
