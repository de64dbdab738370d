/*
 * Turns hand joints recorded as JSON into the gesture events they raise. loadJointSequence() reads
 * a file's text and passes it to parseJointSequence(), which checks each frame and gives each of
 * its hands to parseHand(); the first fault ends the parse with an error that names the frame.
 * replay() then takes the parsed frames, reads each hand from its joints and feeds the frames in
 * order to the caller's state machine. The machine is not reset here, so any state it already
 * holds carries over into the replay.
 */
#include "gestures/joint_sequence_replay.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

namespace mistvale::testing {
namespace {

using Member = HandJoint HandJoints::*;
// Pairs each JSON key with the member it fills. parseHand() refuses a name that is not in this
// table, so a new joint needs a row here before a recording can use it.
constexpr std::array<std::pair<std::string_view, Member>, 13> kJointNames{{
    {"wrist", &HandJoints::wrist},
    {"thumbTip", &HandJoints::thumbTip},
    {"indexMCP", &HandJoints::indexMCP},
    {"indexPIP", &HandJoints::indexPIP},
    {"indexTip", &HandJoints::indexTip},
    {"middleMCP", &HandJoints::middleMCP},
    {"middlePIP", &HandJoints::middlePIP},
    {"middleTip", &HandJoints::middleTip},
    {"ringMCP", &HandJoints::ringMCP},
    {"ringPIP", &HandJoints::ringPIP},
    {"ringTip", &HandJoints::ringTip},
    {"littlePIP", &HandJoints::littlePIP},
    {"littleTip", &HandJoints::littleTip},
}};

Result<HandJoints> parseHand(const nlohmann::json& hand, const std::string& where) {
  if (!hand.is_object()) return makeError(where + ": a hand is not an object");
  // A joint the hand leaves out keeps the default value it gets here.
  HandJoints joints;
  for (const auto& [name, value] : hand.items()) {
    const std::string& jointName = name;  // a lambda cannot capture a structured binding
    const auto known = std::find_if(kJointNames.begin(), kJointNames.end(),
                                    [&](const auto& entry) { return entry.first == jointName; });
    if (known == kJointNames.end()) return makeError(where + ": unknown joint \"" + name + "\"");
    // These checks must come before the get<float>() calls below, which throw on a string or null.
    if (!value.is_array() || value.size() != 3 ||
        !std::all_of(value.begin(), value.end(), [](const auto& v) { return v.is_number(); })) {
      return makeError(where + ": joint \"" + name + "\" is not [x, y, confidence]");
    }
    joints.*(known->second) =
        HandJoint{{value[0].get<float>(), value[1].get<float>()}, value[2].get<float>()};
  }
  return joints;
}

}  // namespace

Result<std::vector<JointFrame>> parseJointSequence(std::string_view json) {
  // The false turns exceptions off, so malformed text comes back as a discarded value.
  const auto document = nlohmann::json::parse(json, nullptr, false);
  if (document.is_discarded()) return makeError("parseJointSequence(): not JSON");
  // operator[] on a const object needs the key to exist, so contains() is asked first.
  if (!document.is_object() || !document.contains("frames") || !document["frames"].is_array()) {
    return makeError("parseJointSequence(): no \"frames\" list");
  }
  std::vector<JointFrame> frames;
  for (std::size_t i = 0; i < document["frames"].size(); ++i) {
    const auto& frame = document["frames"][i];
    const std::string where = "parseJointSequence(): frame " + std::to_string(i);
    if (!frame.is_object() || !frame.contains("t") || !frame["t"].is_number() ||
        !frame.contains("hands") || !frame["hands"].is_array()) {
      return makeError(where + ": needs a number \"t\" and a list \"hands\"");
    }
    JointFrame parsed{frame["t"].get<double>(), {}};
    // Equal times pass: 1.0 after 1.0 is accepted, 0.9 after 1.0 is not.
    if (!frames.empty() && parsed.timestamp < frames.back().timestamp) {
      return makeError(where + ": goes back in time");
    }
    for (const auto& hand : frame["hands"]) {
      auto joints = parseHand(hand, where);
      if (!joints) return makeError(joints.error().message);
      parsed.hands.push_back(*joints);
    }
    frames.push_back(std::move(parsed));
  }
  return frames;
}

Result<std::vector<JointFrame>> loadJointSequence(const std::string& path) {
  std::ifstream file(path);
  if (!file) return makeError("loadJointSequence(): " + path + ": cannot be opened");
  std::stringstream text;
  text << file.rdbuf();
  return parseJointSequence(text.str());
}

std::vector<RaisedEvent> replay(const std::vector<JointFrame>& frames,
                                GestureStateMachine& machine) {
  std::vector<RaisedEvent> raised;
  // Reused for every frame, so the last frame's hands have to be cleared first.
  HandPoseObservation observation;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    observation.timestamp = frames[i].timestamp;
    observation.hands.clear();
    for (const HandJoints& joints : frames[i].hands) {
      if (auto hand = readHand(joints)) observation.hands.push_back(*hand);
    }
    // A frame without a readable hand still reaches the machine, with its time and an empty list.
    for (const GestureEvent& event : machine.process(observation))
      raised.push_back({i, event});
  }
  return raised;
}

}  // namespace mistvale::testing
