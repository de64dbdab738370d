// The cost of recognising one analysed camera frame: reading its hands from their joints and
// stepping the gesture state machine, with the heap allocations per frame after warm-up
// (counted by the replaced global operator new of the allocation counter).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "allocation_counter/allocation_counter.h"
#include "core/gestures/gesture_state_machine.h"
#include "core/gestures/hand_joints.h"

namespace mistvale {
namespace {

constexpr double kFrameInterval = 1.0 / 11.0;

// The joints of one hand at `wrist`: fingertips `reach` hand sizes out (about 1.85 raised,
// 1.0 folded), the thumb `thumbGap` hand sizes off the index tip.
HandJoints handAt(Float2 wrist, float reach, float thumbGap) {
  const float scale = 0.1f;
  const auto at = [](Float2 p) { return HandJoint{p, 0.9f}; };
  const auto finger = [&](float r, float degrees) {
    const float a = degrees * 3.14159265f / 180.0f;
    return Float2{wrist.x + r * scale * std::sin(a), wrist.y + r * scale * std::cos(a)};
  };
  HandJoints joints;
  joints.wrist = at(wrist);
  joints.middleMCP = at(finger(1.0f, -2));
  joints.indexMCP = at(finger(0.95f, -20));
  joints.ringMCP = at(finger(0.92f, 14));
  joints.indexTip = at(finger(reach, -14));
  joints.indexPIP = at(finger(1.3f, -14));
  joints.middleTip = at(finger(reach, -2));
  joints.middlePIP = at(finger(1.3f, -2));
  joints.ringTip = at(finger(reach, 10));
  joints.ringPIP = at(finger(1.3f, 10));
  joints.littleTip = at(finger(reach, 22));
  joints.littlePIP = at(finger(1.2f, 22));
  const Float2 index = joints.indexTip.location;
  joints.thumbTip = at({index.x - thumbGap * scale, index.y});
  return joints;
}

// A loop of frames that exercises every recogniser: an open hand sweeping, a fist held and
// opened, two hands raised, a pinch aimed and released.
std::vector<std::vector<HandJoints>> gestureLoop() {
  std::vector<std::vector<HandJoints>> frames;
  for (int i = 0; i < 6; ++i)
    frames.push_back({handAt({0.2f + 0.1f * i, 0.3f}, 1.85f, 2.0f)});
  for (int i = 0; i < 12; ++i)
    frames.push_back({handAt({0.5f, 0.3f}, 1.0f, 1.0f)});
  frames.push_back({handAt({0.5f, 0.3f}, 1.85f, 2.0f)});
  for (int i = 0; i < 8; ++i) {
    frames.push_back({handAt({0.25f, 0.35f}, 1.85f, 2.0f), handAt({0.75f, 0.35f}, 1.85f, 2.0f)});
  }
  frames.emplace_back();
  for (int i = 0; i < 8; ++i)
    frames.push_back({handAt({0.4f + 0.02f * i, 0.3f}, 1.34f, 0.15f)});
  frames.push_back({handAt({0.6f, 0.4f}, 1.34f, 0.9f)});
  for (int i = 0; i < 6; ++i)
    frames.emplace_back();
  return frames;
}

void recogniseFrame(benchmark::State& state) {
  const auto loop = gestureLoop();
  GestureStateMachine machine;
  HandPoseObservation observation;
  observation.hands.reserve(2);
  double now = 100.0;
  std::size_t next = 0;
  std::int64_t events = 0;
  const auto frame = [&] {
    observation.timestamp = now;
    observation.hands.clear();
    for (const HandJoints& joints : loop[next]) {
      if (auto hand = readHand(joints)) observation.hands.push_back(*hand);
    }
    events += static_cast<std::int64_t>(machine.process(observation).size());
    now += kFrameInterval;
    next = (next + 1) % loop.size();
  };

  for (std::size_t i = 0; i < loop.size() * 3; ++i)
    frame();
  events = 0;
  std::int64_t allocations = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    const std::int64_t before = testing::allocationCount();
    frame();
    allocations += testing::allocationCount() - before;
    ++frames;
  }
  state.counters["allocs_per_frame"] =
      frames == 0 ? 0.0 : static_cast<double>(allocations) / static_cast<double>(frames);
  state.counters["events_per_frame"] =
      frames == 0 ? 0.0 : static_cast<double>(events) / static_cast<double>(frames);
}

BENCHMARK(recogniseFrame);

}  // namespace
}  // namespace mistvale

BENCHMARK_MAIN();
