#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/gestures/gesture_state_machine.h"
#include "core/vocabulary/gesture_event.h"

namespace mistvale::testing {

// The event's case, for readable expectations.
inline std::string caseName(const GestureEvent& event) {
  static constexpr std::array names{
      "windGust",  "freezeChanged",        "blizzardBurst", "snowballAim",       "snowballToss",
      "frostWipe", "peaceFireworksAurora", "heartSnowRain", "snowballCancelled", "easterEggBurst"};
  std::string name = names[event.index()];
  if (const auto* freeze = std::get_if<FreezeChangedGesture>(&event)) {
    name += freeze->isFrozen ? " true" : " false";
  }
  return name;
}

// One event and the index of the frame that raised it.
struct RaisedEvent {
  std::size_t frame = 0;
  GestureEvent event;
};

// Feeds the frames to the machine in order and gathers what they raise.
inline std::vector<RaisedEvent> processAll(GestureStateMachine& machine,
                                           const std::vector<HandPoseObservation>& frames) {
  std::vector<RaisedEvent> raised;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    for (const GestureEvent& event : machine.process(frames[i]))
      raised.push_back({i, event});
  }
  return raised;
}

// The raised events as (frame, case) pairs.
inline std::vector<std::pair<std::size_t, std::string>> summary(
    const std::vector<RaisedEvent>& raised) {
  std::vector<std::pair<std::size_t, std::string>> lines;
  for (const RaisedEvent& r : raised)
    lines.emplace_back(r.frame, caseName(r.event));
  return lines;
}

}  // namespace mistvale::testing
