#pragma once
// What an account signs in with, resolved before each live command: a password, or an OAuth
// access token. Never logged.
#include <string>
#include <variant>

namespace mail {

struct MailCredential {
  struct Password {
    std::string login;
    std::string password;
    bool operator==(const Password&) const = default;
  };
  struct OAuth {
    std::string login;
    std::string access_token;
    bool operator==(const OAuth&) const = default;
  };

  std::variant<Password, OAuth> kind;

  const std::string& login() const {
    return std::visit([](const auto& k) -> const std::string& { return k.login; }, kind);
  }
  bool operator==(const MailCredential&) const = default;
};

}  // namespace mail
