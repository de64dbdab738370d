/*
 * Turns monitor names into display numbers: each name is hashed with its X screen number, and the
 * hashes are then claimed one by one in name order. The set of numbers already claimed settles
 * collisions, and each result is written back at the position its name had in the input.
 */
#include "platform/desktop/display_numbers.h"

#include <algorithm>
#include <numeric>
#include <set>

namespace mistvale {

namespace {

constexpr std::uint32_t kFnvOffsetBasis = 2166136261u;
constexpr std::uint32_t kFnvPrime = 16777619u;

// The next candidate after a taken or zero number: a step of the hash, so that neighbouring
// numbers do not cluster.
std::uint32_t nextCandidate(std::uint32_t number) {
  return number * kFnvPrime + 1u;
}

}  // namespace

std::uint32_t displayNumberHash(int screenNumber, const std::string& monitorName) {
  // The colon keeps pairs apart that would otherwise join to the same text: screen 1 with "1x"
  // gives "1:1x", screen 11 with "x" gives "11:x".
  const std::string key = std::to_string(screenNumber) + ":" + monitorName;
  std::uint32_t hash = kFnvOffsetBasis;
  for (unsigned char byte : key) {
    hash ^= byte;
    hash *= kFnvPrime;
  }
  // A hash of 0 becomes 0 * prime + 1 = 1.
  return hash != 0 ? hash : nextCandidate(hash);
}

std::vector<std::uint32_t> displayNumbersForMonitors(int screenNumber,
                                                     std::span<const std::string> monitorNames) {
  std::vector<std::size_t> order(monitorNames.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return monitorNames[a] < monitorNames[b]; });
  std::vector<std::uint32_t> numbers(monitorNames.size(), 0);
  std::set<std::uint32_t> taken;
  for (std::size_t index : order) {
    std::uint32_t number = displayNumberHash(screenNumber, monitorNames[index]);
    // The first candidate is never 0, but a step from a taken number can wrap round to 0, so both
    // are tested on each pass.
    while (number == 0 || taken.contains(number))
      number = nextCandidate(number);
    taken.insert(number);
    numbers[index] = number;
  }
  return numbers;
}

}  // namespace mistvale
