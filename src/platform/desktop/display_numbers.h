#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mistvale {

// Display numbers for the connected monitors of one X screen, in the order of `monitorNames`
// (RandR monitor or output names, which stay the same across restarts and reconnections).
// Each number is a 32-bit FNV-1a hash of the X screen number and the name, never 0, and
// unique among the monitors given: on a collision, the monitors are taken in order of their
// names and a taken number moves on to the next free one, so the outcome depends only on the
// set of names, never on the order the platform lists them in.
[[nodiscard]] std::vector<std::uint32_t> displayNumbersForMonitors(
    int screenNumber, std::span<const std::string> monitorNames);

// The hash before collisions are resolved (0 is moved to another value).
[[nodiscard]] std::uint32_t displayNumberHash(int screenNumber, const std::string& monitorName);

}  // namespace mistvale
