#pragma once
// What the setup sheet takes from the application that holds it: the shared mail state, the
// engine sender, where account changes are written, how verification and discovery reach the
// network, and two notices back. Given once when the sheet is built; UI thread.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "accounts/account_persistence.hpp"
#include "autoconfig/discovery.hpp"
#include "base/uuid.hpp"
#include "engine/commands.hpp"
#include "state/mail_state.hpp"
#include "validate/verification_options.hpp"

namespace mail::app {

struct SetupServices {
  explicit SetupServices(SharedMailState shared) : state(std::move(shared)) {}

  SharedMailState state;
  // The application's engine sender: the request key, or none when nothing was sent (no engine,
  // or its worker is gone, which the application reports itself).
  std::function<std::optional<base::Uuid>(EngineCommand)> send_engine_command;
  bool has_engine = false;
  // Where saved and removed accounts are written.
  SampleDirState sample_dir = NormalApplication{};
  // Scenes stay offline and predictable: discovery answers from the built-in tables only.
  bool offline_discovery = false;
  validate::VerificationOptions verification;
  autoconfig::DiscoveryOptions discovery;
  // After an account list was written: the id of the account now current, none without one.
  std::function<void(const std::optional<std::string>& active_id)> accounts_saved;
  // After an account was removed, so the application runs its first-sync work again and drops
  // the sync status kept under its `address`; `was_current` when it was the account in use,
  // whose draft goes with it.
  std::function<void(bool was_current, const std::string& address)> account_removed;
};

}  // namespace mail::app
