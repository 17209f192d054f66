#pragma once
// Where the desktop keeps account records, secrets and sync status.
#include <filesystem>
#include <optional>

namespace zelk_identity {

// $ZELK_CONFIG_ROOT when set and not empty; else $XDG_CONFIG_HOME/zelk when that is an absolute
// path; else $HOME/.config/zelk when HOME is set; else none, and nothing is persisted.
std::optional<std::filesystem::path> config_root();

}  // namespace zelk_identity
