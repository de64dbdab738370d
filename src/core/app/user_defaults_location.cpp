/*
 * Derives folders from environment variables read through the caller's lookup, without touching
 * the disk.
 */
#include "core/app/user_defaults_location.h"

#include <cstdlib>

namespace mistvale {
namespace {

// The XDG rules ignore a relative path as if the variable were unset.
std::optional<std::filesystem::path> absolutePath(const EnvironmentLookup& lookup,
                                                  const char* name) {
  const auto value = lookup(name);
  if (!value || value->empty()) return std::nullopt;
  std::filesystem::path path(*value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace

std::optional<std::filesystem::path> userDefaultsPath(const EnvironmentLookup& lookup) {
  auto folder = absolutePath(lookup, "XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME also lands here: "conf" with HOME "/home/u" gives
  // /home/u/.config/mistvale/user-defaults.json.
  if (!folder) {
    const auto home = absolutePath(lookup, "HOME");
    if (!home) return std::nullopt;
    folder = *home / ".config";
  }
  return *folder / "mistvale" / "user-defaults.json";
}

std::optional<std::filesystem::path> runtimeDirectory(const EnvironmentLookup& lookup) {
  return absolutePath(lookup, "XDG_RUNTIME_DIR");
}

std::optional<std::string> processEnvironment(const char* name) {
  const char* value = std::getenv(name);
  // Building a std::string from null is undefined, so an unset variable returns early; a set but
  // empty one comes back as an empty string.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace mistvale
