/*
 * Checks the en-US message catalog: plain lookups by key, a lookup of an unknown key, a placeable
 * filled in by t_args, and that every key in the catalog carries the "mail-" prefix.
 */
#include <gtest/gtest.h>

#include "messages/message_catalog.hpp"

namespace mail::messages {
namespace {

TEST(MessageCatalog, AppMessagesAndPlaceables) {
  auto catalog = message_catalog();
  EXPECT_EQ(catalog.locale(), "en-US");
  struct Case {
    const char* key;
    const char* expected;
  };
  const Case cases[] = {
      {"mail-compose-attach", "📎 Attach"},       {"mail-compose-cc-bcc", "Cc/Bcc"},
      {"mail-compose-save-draft", "Save draft"}, {"mail-search-placeholder", "Search"},
      {"mail-setup-save", "Save & verify"},      {"no-such-key", "no-such-key"},
      {"mail-compose-sending", "Sending…"},
  };
  // The "no-such-key" case shows that t returns the key itself when the catalog has no message for
  // it.
  for (const auto& c : cases) EXPECT_EQ(catalog.t(c.key), c.expected) << c.key;
  const std::string signed_in =
      catalog.t_args("mail-setup-oauth-sign-in", {{"provider", "Google"}});
  EXPECT_EQ(signed_in, "Sign in with Google");  // no isolation marks around the argument
  // Without arguments, t leaves the placeable exactly as written in the message text.
  EXPECT_EQ(catalog.t("mail-setup-oauth-sign-in"), "Sign in with {$provider}");
  std::size_t mail_keys = 0;
  for (const auto& k : catalog.keys()) mail_keys += k.starts_with("mail-") ? 1u : 0u;
  // Counting prefixed keys and comparing the count with keys().size() proves there are 39 keys and
  // that none lacks the prefix.
  EXPECT_EQ(mail_keys, 39u);
  EXPECT_EQ(mail_keys, catalog.keys().size());
}

}  // namespace
}  // namespace mail::messages
