/*
 * Pins the order of the pause reasons, their raw names and their status texts against one table.
 */
#include "core/desktop/render_pause_reason.h"

#include <gtest/gtest.h>

namespace mistvale {
namespace {

TEST(RenderPauseReason, CasesAndStatusTexts) {
  struct Case {
    RenderPauseReason reason;
    const char* raw;
    const char* status;
  };
  // Rows must follow the order of allCases, since the loop pairs the two by index.
  const Case cases[] = {
      {RenderPauseReason::userPaused, "userPaused", "Paused"},
      {RenderPauseReason::fullscreenApp, "fullscreenApp", "Fullscreen Paused"},
      {RenderPauseReason::systemSleep, "systemSleep", "Sleeping"},
      {RenderPauseReason::displaySleep, "displaySleep", "Display Asleep"},
      {RenderPauseReason::noCompositor, "noCompositor", "Waiting for Compositor"}};
  const auto all = allCases<RenderPauseReason>();
  // Must stop the test on a mismatch, or the loop could index past the end of the table.
  ASSERT_EQ(all.size(), std::size(cases));
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i], cases[i].reason);
    EXPECT_EQ(rawValue(cases[i].reason), cases[i].raw);
    EXPECT_EQ(statusText(cases[i].reason), cases[i].status);
  }
}

}  // namespace
}  // namespace mistvale
