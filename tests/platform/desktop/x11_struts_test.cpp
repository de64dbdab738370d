#include "platform/desktop/x11_struts.h"

#include <gtest/gtest.h>

namespace mistvale {
namespace {

constexpr std::uint32_t kAll = 0xFFFFFFFF;

// A root window of two monitors side by side: 1920 × 1080 at the left, 1280 × 1024 at the
// right, top-aligned.
constexpr PixelRect kRoot{0, 0, 3200, 1080};
constexpr PixelRect kLeft{0, 0, 1920, 1080};
constexpr PixelRect kRight{1920, 0, 1280, 1024};

StrutPartial bottomStrut(std::uint32_t thickness, std::uint32_t startX, std::uint32_t endX) {
  return {0, 0, 0, thickness, 0, 0, 0, 0, 0, 0, startX, endX};
}

struct StrutCase {
  const char* name;
  PixelRect monitor;
  std::vector<StrutPartial> struts;
  PixelRect expected;
};

TEST(VisibleAreaOfMonitor, SubtractsTheStrutsThatReachIntoTheMonitor) {
  const StrutCase cases[] = {
      {"no struts", kLeft, {}, kLeft},
      {"bottom panel on the left monitor", kLeft, {bottomStrut(40, 0, 1919)}, {0, 0, 1920, 1040}},
      {"that panel seen from the right monitor", kRight, {bottomStrut(40, 0, 1919)}, kRight},
      // The root is 56 pixels taller than the right monitor, so a bottom strut there must be
      // thicker than that to reach it.
      {"bottom panel on the short monitor",
       kRight,
       {bottomStrut(56 + 30, 1920, 3199)},
       {1920, 0, 1280, 994}},
      {"top bar over both", kLeft, {{0, 0, 28, 0, 0, 0, 0, 0, 0, kAll, 0, 0}}, {0, 28, 1920, 1052}},
      {"left panel", kLeft, {{64, 0, 0, 0, 0, 1079, 0, 0, 0, 0, 0, 0}}, {64, 0, 1856, 1080}},
      {"right panel", kRight, {{0, 48, 0, 0, 0, 0, 0, 1023, 0, 0, 0, 0}}, {1920, 0, 1232, 1024}},
      {"a range that misses the monitor",
       kLeft,
       {{64, 0, 0, 0, 2000, 2100, 0, 0, 0, 0, 0, 0}},
       kLeft},
      {"zero thickness", kLeft, {bottomStrut(0, 0, kAll)}, kLeft},
      {"reversed range", kLeft, {bottomStrut(40, 1000, 10)}, kLeft},
      {"top bar and bottom panel",
       kLeft,
       {{0, 0, 28, 0, 0, 0, 0, 0, 0, kAll, 0, 0}, bottomStrut(40, 0, kAll)},
       {0, 28, 1920, 1012}},
      {"panels that swallow the monitor",
       kLeft,
       {{0, 0, 700, 0, 0, 0, 0, 0, 0, kAll, 0, 0}, bottomStrut(700, 0, kAll)},
       {0, 700, 1920, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(visibleAreaOfMonitor(c.monitor, kRoot, c.struts), c.expected);
  }
}

}  // namespace
}  // namespace mistvale
