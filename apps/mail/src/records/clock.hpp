#pragma once
// The current time as the program stores message dates: whole minutes since the Unix epoch.
#include <cstdint>

namespace mail {

// A clock before the epoch gives 0.
std::int64_t unix_minutes();

}  // namespace mail
