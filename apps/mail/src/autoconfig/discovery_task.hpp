#pragma once
// A provider discovery in flight, held by the application (at most one). Dropping the task
// cancels the worker, which ends within about one poll and whose result is then discarded.
#include <expected>
#include <string>

#include "autoconfig/discovery.hpp"
#include "autoconfig/setup_target.hpp"
#include "base/bounded_run.hpp"
#include "base/channel.hpp"
#include "stored_formats/stored_formats.hpp"

namespace mail::autoconfig {

struct DiscoveryTask {
  SetupTarget target;
  base::Receiver<DiscoveryResult> result;
  StoredConfig config;  // the form as it was when discovery started
  base::CancelOnDrop cancel;
};

// Starts "mail-provider-discovery" for the trimmed address. Fails with "Couldn’t start provider
// discovery: {}" (the system's reason) when no thread can be made.
std::expected<DiscoveryTask, std::string> start_discovery(std::string email, SetupTarget target,
                                                          StoredConfig config,
                                                          DiscoveryOptions options = {});

}  // namespace mail::autoconfig
