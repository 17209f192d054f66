/*
 * Checks the accessibility tree. Node numbers are a 64-bit FNV-1a hash of the semantic id followed
 * by a terminator byte, both from stable_node_number and from a node given that id. The JSON dump
 * keeps roles, bounds, children and states, and leaves out values marked protected.
 */
#include "ui/access.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace zelk_ui {
namespace {

TEST(AccessNode, StableNumberIsFnv1aOverIdAndTerminator) {
  struct Case {
    const char* name;
    std::string id;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {"bulk toggle", "mail.bulk:toggle", 0x604c6fb7284492afULL},
      // FNV-1a 64 of the single byte 0xFF: the empty id still hashes its terminator.
      {"empty id", "", (0xcbf29ce484222325ULL ^ 0xFFULL) * 0x100000001b3ULL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stable_node_number(c.id), c.expected) << c.name;
    // A node given the id must report the same number as the free function.
    auto node = AccessNode(AccessRole::Button, "x").with_semantic_id(c.id);
    EXPECT_EQ(node.node_number(), c.expected) << c.name;
  }
}

TEST(AccessNode, JsonDumpKeepsTreeAndHidesProtectedValues) {
  AccessStates secret;
  secret.protected_value = true;
  secret.focusable = true;
  AccessStates checked;
  checked.checked = Tristate::Yes;
  auto root = AccessNode(AccessRole::Dialog, "Setup")
                  .with_bounds({0, 0, 10, 20})
                  .with_children({
                      AccessNode(AccessRole::TextField, "Password")
                          .with_value("hunter2")
                          .with_states(secret),
                      AccessNode(AccessRole::Switch, "TLS")
                          .with_semantic_id("mail.setup:imap-tls")
                          .with_states(checked),
                  });
  const auto json = nlohmann::json::parse(access_tree_json(root));
  EXPECT_EQ(json["role"], "dialog");
  EXPECT_EQ(json["bounds"], nlohmann::json::array({0.0, 0.0, 10.0, 20.0}));
  ASSERT_EQ(json["children"].size(), 2u);
  // The protected value comes out as null, and the raw dump holds the password nowhere, not just
  // under value.
  EXPECT_TRUE(json["children"][0]["value"].is_null());
  EXPECT_EQ(access_tree_json(root).find("hunter2"), std::string::npos);
  EXPECT_EQ(json["children"][1]["states"]["checked"], true);
  // The 64-bit number is dumped as a 16-character string, not as a JSON number.
  EXPECT_EQ(json["children"][1]["node_number"].get<std::string>().size(), 16u);
  EXPECT_NE(root.find("mail.setup:imap-tls"), nullptr);
}

}  // namespace
}  // namespace zelk_ui
