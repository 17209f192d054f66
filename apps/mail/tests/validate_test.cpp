// Account verification without servers: the field checks, the credential it signs in with, and
// the outcomes decided before any connection.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "identity/secret_vault.hpp"
#include "support/temp_dir.hpp"
#include "validate/field_checks.hpp"
#include "validate/verification.hpp"
#include "validate/verification_credential.hpp"
#include "validate/verification_task.hpp"

namespace mail::validate {
namespace {

// Fills every field the field checks require. The ports stay at StoredConfig's defaults, which
// pass: the "everything empty" case reports no port issue.
StoredConfig complete_form() {
  StoredConfig config;
  config.email = "alice@a.test";
  config.username = "alice";
  config.imap_host = "imap.a.test";
  config.smtp_host = "smtp.a.test";
  config.password = "secret";
  return config;
}

TEST(FieldChecks, EveryBrokenRuleInOrder) {
  struct Case {
    std::string name;
    std::function<void(StoredConfig&)> change;
    std::vector<FieldIssue> expected;
  };
  // Every broken rule is listed, in the order email, imap_host, smtp_host, username. White space,
  // including a tab and the ideographic space U+3000, counts as empty. No case reports the
  // password, so the field checks leave it to the credential step.
  const Case cases[] = {
      {"complete form", [](StoredConfig&) {}, {}},
      {"address without @ and empty SMTP host",
       [](StoredConfig& c) {
         c.email = "alice.a.test";
         c.smtp_host = "";
       },
       {{"email", "Enter a valid email address"}, {"smtp_host", "SMTP host is required"}}},
      {"hosts and username of white space only",
       [](StoredConfig& c) {
         c.imap_host = " \t";
         c.smtp_host = "\u3000";
         c.username = " ";
       },
       {{"imap_host", "IMAP host is required"},
        {"smtp_host", "SMTP host is required"},
        {"username", "Username is required"}}},
      {"both ports left at 0",
       [](StoredConfig& c) {
         c.imap_port = 0;
         c.smtp_port = 0;
       },
       {{"imap_port", "Port must be 1-65535"}, {"smtp_port", "Port must be 1-65535"}}},
      {"everything empty",
       [](StoredConfig& c) { c = StoredConfig{}; },
       {{"email", "Enter a valid email address"},
        {"imap_host", "IMAP host is required"},
        {"smtp_host", "SMTP host is required"},
        {"username", "Username is required"}}},
  };
  for (const Case& c : cases) {
    StoredConfig config = complete_form();
    c.change(config);
    EXPECT_EQ(validate_account_fields(config), c.expected) << c.name;
  }
}

// Each test gets a fresh vault directory. store() goes through SecretVault, while vault_bytes()
// reads the raw file so a test can show that nothing was rewritten.
class VaultTest : public ::testing::Test {
 protected:
  void store(const std::string& key, const std::string& text) {
    auto vault = zelk_identity::SecretVault::open_in(root_.path());
    vault.put(key, text);
    ASSERT_TRUE(vault.try_save());
  }
  std::string vault_bytes() const {
    std::ifstream in(root_ / std::string(zelk_identity::SecretVault::kFileName));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Only the vault root is set: every outcome in these tests is decided before a connection, so
  // hosts and TLS trust are not used.
  VerificationOptions options() const {
    VerificationOptions o;
    o.vault_root = root_.path();
    return o;
  }
  test_support::TempDir root_;
};

TEST_F(VaultTest, CredentialIsWhatWasEnteredOrStored) {
  OAuthTokens expired;
  expired.access_token = "old-token";
  expired.refresh_token = "refresh";
  expired.expires_in = 60;
  expired.obtained_at = 1;  // long expired: used as it is, never refreshed
  store("carol@a.test", base::json::to_text(expired));
  // Text that does not parse as tokens.
  store("dave@a.test", "not json");
  OAuthTokens empty;
  empty.refresh_token = "refresh";
  // A refresh token with no access token.
  store("erin@a.test", base::json::to_text(empty));
  // Compared after all cases: looking up credentials, even with an expired token, leaves the vault
  // file byte for byte as it was.
  const std::string before = vault_bytes();

  // An OAuth form with the password cleared, so a case can only get a credential from the vault.
  const auto oauth = [](std::string email, std::string username = "") {
    StoredConfig c = complete_form();
    c.email = std::move(email);
    c.username = std::move(username);
    c.password.clear();
    c.auth = AccountAuth::OAuth;
    return c;
  };
  StoredConfig blank_username = complete_form();
  blank_username.username = "  ";
  StoredConfig no_password = complete_form();
  no_password.password.clear();

  struct Case {
    std::string name;
    StoredConfig config;
    std::expected<MailCredential, std::string> expected;
  };
  // A username of white space falls back to the address. An OAuth account with a username signs in
  // under it. A missing, unparsable or empty token each has its own message.
  const Case cases[] = {
      {"password with username", complete_form(),
       MailCredential{MailCredential::Password{"alice", "secret"}}},
      {"blank username logs in with the address", blank_username,
       MailCredential{MailCredential::Password{"alice@a.test", "secret"}}},
      {"empty password", no_password,
       std::unexpected(std::string("enter a password to verify the account"))},
      {"expired token is used unchanged", oauth("carol@a.test", "carol"),
       MailCredential{MailCredential::OAuth{"carol", "old-token"}}},
      {"no token stored", oauth("bob@a.test"),
       std::unexpected(std::string("sign in first — no OAuth token stored yet"))},
      {"stored text is not a token", oauth("dave@a.test"),
       std::unexpected(std::string("stored credential is not an OAuth token"))},
      {"empty access token", oauth("erin@a.test"),
       std::unexpected(std::string("stored OAuth token is empty; sign in again"))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(verification_credential(c.config, root_.path()), c.expected) << c.name;
  }
  EXPECT_EQ(vault_bytes(), before);
}

TEST_F(VaultTest, OutcomesDecidedBeforeAnyConnection) {
  StoredConfig two_issues = complete_form();
  two_issues.email = "alice";
  two_issues.smtp_host = "";
  StoredConfig no_password = complete_form();
  no_password.password.clear();
  StoredConfig no_token = complete_form();
  // The password "secret" from complete_form is still set, yet the check fails for lack of a
  // token: under OAuth the password is not used.
  no_token.auth = AccountAuth::OAuth;

  struct Case {
    std::string name;
    StoredConfig config;
    bool cancelled;
    ValidationOutcome expected;
  };
  // Only the first field issue is shown, as invalid rather than failed. Credential problems
  // surface as IMAP failures because IMAP is checked first. An already set cancel gives a message
  // with no stage prefix.
  const Case cases[] = {
      {"two issues show the first", two_issues, false,
       ValidationOutcome::invalid("Enter a valid email address")},
      {"IMAP check runs first and needs a password", no_password, false,
       ValidationOutcome::failed("IMAP login failed: enter a password to verify the account")},
      {"OAuth without a stored token", no_token, false,
       ValidationOutcome::failed("IMAP login failed: sign in first — no OAuth token stored yet")},
      {"already cancelled", complete_form(), true,
       ValidationOutcome::failed("Account verification cancelled")},
  };
  for (const Case& c : cases) {
    const std::atomic<bool> cancel{c.cancelled};
    EXPECT_EQ(verify_unless_cancelled(c.config, cancel, options()), c.expected) << c.name;
  }
}

TEST_F(VaultTest, WorkerSendsOneOutcomeAndDroppingTheTaskCancels) {
  StoredConfig config = complete_form();
  // Port 0 and an address without @ are both broken, but only the email issue comes back, since it
  // is first in field order.
  config.smtp_port = 0;
  config.email = "nobody";
  // Runs the check on a worker. The task carries the target and a copy of the config, next to an
  // outcome channel and a cancel flag.
  auto task = start_verification(config, EditAccount{1}, options());
  ASSERT_TRUE(task) << task.error();
  EXPECT_EQ(task->target, SetupTarget(EditAccount{1}));
  EXPECT_EQ(task->config, config);
  // The 10 s bound only limits the wait; this worker stops at the field checks.
  EXPECT_EQ(task->outcome.recv_for(std::chrono::seconds(10)),
            ValidationOutcome::invalid("Enter a valid email address"));
  EXPECT_EQ(task->outcome.recv(), std::nullopt);  // one outcome, then the worker is gone

  // shared() gives a handle that outlives the task, so the flag can still be read after the task
  // is gone.
  const auto flag = task->cancel.shared();
  EXPECT_FALSE(flag->load());
  { auto dropped = std::move(*task); }
  EXPECT_TRUE(flag->load());
}

}  // namespace
}  // namespace mail::validate
