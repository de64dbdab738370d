#include "core/scene/scene_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace mistvale {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
// Seven days of frames at 60 per second.
constexpr long kWeekOfFrames = 7L * 24 * 3600 * 60;

TEST(SceneClock, KeepsAdvancingAfterAWeekOfFrames) {
  SceneClock clock;
  float naive = 0;  // how the clock used to be kept
  for (long i = 0; i < kWeekOfFrames; ++i) {
    clock.advance(kFrame);
    naive += kFrame;
  }
  // The single-precision sum got stuck long before the week was over.
  EXPECT_LT(naive, 600000.0f);
  const float stuck = naive;
  naive += kFrame;
  EXPECT_EQ(naive, stuck);

  EXPECT_NEAR(clock.seconds(), 7.0 * 24 * 3600, 1.0);
  const float before = clock.elapsedTime();
  const float wrappedBefore = clock.wrapped(SceneClock::kShaderPeriod);
  for (int i = 0; i < 60; ++i)
    clock.advance(kFrame);
  EXPECT_NEAR(clock.elapsedTime() - before, 1.0f, 0.1f);
  // A wrapped phase still resolves single frames.
  clock.advance(kFrame);
  const float a = clock.wrapped(SceneClock::kShaderPeriod);
  clock.advance(kFrame);
  const float b = clock.wrapped(SceneClock::kShaderPeriod);
  EXPECT_NE(a, b);
  EXPECT_NE(a, wrappedBefore);
}

struct WrapCase {
  const char* name;
  double value;
  double period;
  float expected;
};

constexpr WrapCase kWrapCases[] = {
    {"inside", 1.5, 10.0, 1.5f},
    {"one period on", 11.5, 10.0, 1.5f},
    {"many periods on", 1000001.25, 2.0, 1.25f},
    {"negative", -0.5, 10.0, 9.5f},
    {"exactly the period", 10.0, 10.0, 0.0f},
};

TEST(SceneClock, WrapStaysInTheHalfOpenPeriod) {
  for (const auto& c : kWrapCases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(SceneClock::wrap(c.value, c.period), c.expected);
  }
}

// Whether rate × period is a whole number of turns.
bool wholeTurns(double rate, double period) {
  const double r = std::fmod(rate * period, 2 * std::numbers::pi);
  return r < 1e-9 || 2 * std::numbers::pi - r < 1e-9;
}

TEST(SceneClock, PeriodsAreWholeCyclesOfEveryTermTheyServe) {
  // The particle shader's twinkles, sin(5.2 t) and sin(12 t).
  EXPECT_TRUE(wholeTurns(5.2, SceneClock::kShaderPeriod));
  EXPECT_TRUE(wholeTurns(12, SceneClock::kShaderPeriod));
  // The aurora's waves and rays.
  for (double rate : {1.4, 0.9, 2.2})
    EXPECT_TRUE(wholeTurns(rate, SceneClock::kAuroraPeriod)) << rate;
  // A rate the period does not serve is caught.
  EXPECT_FALSE(wholeTurns(1.0, SceneClock::kShaderPeriod));
}

TEST(SceneClock, SineAndAngleFollowTheExactTime) {
  SceneClock clock;
  clock.advance(0.05f);
  EXPECT_NEAR(clock.sine(0.35), std::sin(0.35 * static_cast<double>(0.05f)), 1e-7);
  EXPECT_NEAR(clock.angle(0.4), 0.4 * static_cast<double>(0.05f), 1e-7);
  EXPECT_FLOAT_EQ(clock.elapsedTime(), 0.05f);
}

}  // namespace
}  // namespace mistvale
