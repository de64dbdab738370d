#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace mistvale {

using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The file of the user defaults: mistvale/user-defaults.json in the XDG configuration folder
// ($XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config). Nothing when neither
// names a usable folder.
[[nodiscard]] std::optional<std::filesystem::path> userDefaultsPath(
    const EnvironmentLookup& lookup);

// The folder for the single-instance socket: $XDG_RUNTIME_DIR when it is an absolute path,
// else nothing (the caller then falls back to its own choice).
[[nodiscard]] std::optional<std::filesystem::path> runtimeDirectory(
    const EnvironmentLookup& lookup);

// Reads the process environment.
[[nodiscard]] std::optional<std::string> processEnvironment(const char* name);

}  // namespace mistvale
