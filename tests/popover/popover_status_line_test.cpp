/*
 * Checks the status line of the popover, a coloured dot and a text, built from the view state. A
 * pause reason comes first, then play mode, then the frame rate. One test walks a table of states
 * in each language and takes the expected text from the string table, another pins literal English
 * and Chinese texts, and the last covers a very large frame rate.
 */
#include "core/popover/popover_status_line.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/localization/mistvale_strings.h"

namespace mistvale {
namespace {

struct StatusCase {
  const char* name;
  // An empty optional stands for a scene that is not paused.
  std::optional<RenderPauseReason> pauseReason;
  bool playMode;
  // The expected dot also selects which text the test compares against.
  PopoverStatusDot dot;
};
constexpr StatusCase kStatusCases[] = {
    {"running", std::nullopt, false, PopoverStatusDot::running},
    {"play mode", std::nullopt, true, PopoverStatusDot::playMode},
    {"paused by the user", RenderPauseReason::userPaused, false, PopoverStatusDot::paused},
    {"paused in play mode", RenderPauseReason::fullscreenApp, true, PopoverStatusDot::paused},
    {"asleep in play mode", RenderPauseReason::systemSleep, true, PopoverStatusDot::paused},
    {"display asleep", RenderPauseReason::displaySleep, false, PopoverStatusDot::paused},
    {"no compositing manager", RenderPauseReason::noCompositor, false, PopoverStatusDot::paused},
    {"no compositing manager in play mode", RenderPauseReason::noCompositor, true,
     PopoverStatusDot::paused},
};

TEST(PopoverStatusLine, PauseReasonWinsOverPlayModeWhichWinsOverTheFrameRate) {
  for (ResolvedLanguage language : allCases<ResolvedLanguage>()) {
    const MistvaleStrings strings{language};
    for (const auto& c : kStatusCases) {
      SCOPED_TRACE(c.name);
      MenuBarPopoverViewState state;
      state.resolvedLanguage = language;
      state.pauseReason = c.pauseReason;
      state.isPlayModeActive = c.playMode;
      // The frame rate is set in every row, so its text would show up if a pause or play mode
      // failed to take precedence.
      state.activeFPS = 30;
      const auto line = PopoverStatusLine::make(state);
      EXPECT_EQ(line.dot, c.dot);
      switch (c.dot) {
        case PopoverStatusDot::paused:
          // Dereferencing needs a reason to be present: a row that expects the paused dot must
          // carry one, since reading an empty optional is undefined behaviour.
          EXPECT_EQ(line.text, strings.pauseReasonLabel(*c.pauseReason));
          break;
        case PopoverStatusDot::playMode:
          EXPECT_EQ(line.text, strings.text(MistvaleStringKey::statusPlayModeHint));
          break;
        case PopoverStatusDot::running: EXPECT_EQ(line.text, strings.activeFPSStatus(30)); break;
      }
    }
  }
}

TEST(PopoverStatusLine, ReadsAsTheUserSeesIt) {
  MenuBarPopoverViewState state;
  state.activeFPS = 30;
  EXPECT_EQ(PopoverStatusLine::make(state).text, "Active · 30 fps");
  state.resolvedLanguage = ResolvedLanguage::zhHans;
  EXPECT_EQ(PopoverStatusLine::make(state).text, "运行中 · 30 fps");
  // The same state is changed step by step, and play mode stays on from here, so the pause texts
  // below also have to win over it.
  state.isPlayModeActive = true;
  EXPECT_EQ(PopoverStatusLine::make(state).text, "玩雪模式 · 按 Esc 退出");
  state.resolvedLanguage = ResolvedLanguage::en;
  state.pauseReason = RenderPauseReason::fullscreenApp;
  EXPECT_EQ(PopoverStatusLine::make(state).text, "Fullscreen Paused");
  state.pauseReason = RenderPauseReason::noCompositor;
  EXPECT_EQ(PopoverStatusLine::make(state).text, "Waiting for Compositor");
  state.resolvedLanguage = ResolvedLanguage::zhHans;
  EXPECT_EQ(PopoverStatusLine::make(state).text, "等待窗口合成器");
}

TEST(PopoverStatusLine, AFrameRateBeyondTheIntegerRangeStaysPrintable) {
  MenuBarPopoverViewState state;
  // 2^40 is 1099511627776, beyond a 32-bit integer; the text shows the largest such integer,
  // 2147483647, instead of a wrapped number.
  state.activeFPS = std::int64_t{1} << 40;
  EXPECT_EQ(PopoverStatusLine::make(state).text, "Active · 2147483647 fps");
}

}  // namespace
}  // namespace mistvale
