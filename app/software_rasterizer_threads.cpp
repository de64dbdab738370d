/*
 * Splits the decision, a function of the current value alone, from the step that reads and changes
 * the environment.
 */
#include "app/software_rasterizer_threads.h"

#include <stdlib.h>

#include "core/app/user_defaults_location.h"

namespace mistvale {

namespace {

constexpr const char* kThreadsVariable = "LP_NUM_THREADS";

}  // namespace

std::optional<std::string> softwareRasterizerThreadSetting(
    const std::optional<std::string>& current) {
  // Even an empty value counts as set.
  if (current) return std::nullopt;
  return std::to_string(kSoftwareRasterizerThreads);
}

std::optional<std::string> limitSoftwareRasterizerThreads() {
  std::optional<std::string> setting =
      softwareRasterizerThreadSetting(processEnvironment(kThreadsVariable));
  // A failed setenv returns none, just as a value already present does.
  if (setting && setenv(kThreadsVariable, setting->c_str(), 0) != 0) return std::nullopt;
  return setting;
}

}  // namespace mistvale
