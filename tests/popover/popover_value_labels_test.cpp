/*
 * Checks the short texts beside the popover's controls and the look of the gesture status. Most
 * rows of the label table set one field of otherwise default settings through a member pointer,
 * call a label function and compare the text. Other tests cover the defaults, the Chinese unit,
 * the wallpaper help and the dot or warning for each listed camera status.
 */
#include "core/popover/popover_value_labels.h"

#include <gtest/gtest.h>

#include <limits>

namespace mistvale {
namespace {

// The member pointer lets a table row choose the field, while the rest of the settings keep their
// defaults.
SnowSettings with(double SnowSettings::*field, double value) {
  SnowSettings settings;
  settings.*field = value;
  return settings;
}

TEST(PopoverValueLabels, DefaultSettingsRead2100And30PercentAnd23Points) {
  const SnowSettings defaults;
  EXPECT_EQ(PopoverValueLabels::density(defaults), "2100");
  EXPECT_EQ(PopoverValueLabels::wind(defaults), "30%");
  EXPECT_EQ(PopoverValueLabels::snowDepth(defaults, ResolvedLanguage::en), "23 pt");
  EXPECT_EQ(PopoverValueLabels::glow(defaults), "85%");
}

struct LabelCase {
  const char* name;
  double SnowSettings::*field;
  double value;
  // A plain function pointer, so only functions that take the settings alone fit; a label that
  // also needs a language goes through a wrapper.
  std::string (*label)(const SnowSettings&);
  const char* expected;
};

// Fixes the language so that the depth label has the signature the table needs.
std::string depthInEnglish(const SnowSettings& s) {
  return PopoverValueLabels::snowDepth(s, ResolvedLanguage::en);
}

// Density maps 0 to 1 onto 800 to 2800, and depth onto 6 to 34 points: a depth of 0.125 is 6 + 28
// * 0.125 = 9.5, read as 10. Wind 0.125 is 12.5 percent and reads 13, where rounding halves to
// even would give 12. A wind that is not a number reads as 0%.
const LabelCase kLabelCases[] = {
    {"density 0", &SnowSettings::density, 0, PopoverValueLabels::density, "800"},
    {"density 1", &SnowSettings::density, 1, PopoverValueLabels::density, "2800"},
    {"density half above 800", &SnowSettings::density, 0.00025, PopoverValueLabels::density, "801"},
    {"wind 0", &SnowSettings::wind, 0, PopoverValueLabels::wind, "0%"},
    {"wind half rounds up", &SnowSettings::wind, 0.125, PopoverValueLabels::wind, "13%"},
    {"wind not finite", &SnowSettings::wind, std::numeric_limits<double>::quiet_NaN(),
     PopoverValueLabels::wind, "0%"},
    {"depth 0", &SnowSettings::accumulationDepth, 0, depthInEnglish, "6 pt"},
    {"depth 1", &SnowSettings::accumulationDepth, 1, depthInEnglish, "34 pt"},
    {"depth 9.5 rounds up", &SnowSettings::accumulationDepth, 0.125, depthInEnglish, "10 pt"},
    {"glow lowest", &SnowSettings::lightBrightness, 0.2, PopoverValueLabels::glow, "20%"},
    {"glow highest", &SnowSettings::lightBrightness, 1, PopoverValueLabels::glow, "100%"},
    {"glow half rounds up", &SnowSettings::lightBrightness, 0.625, PopoverValueLabels::glow, "63%"},
};

TEST(PopoverValueLabels, RoundHalvesAwayFromZero) {
  for (const auto& c : kLabelCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.label(with(c.field, c.value)), c.expected);
  }
}

TEST(PopoverValueLabels, UnitStaysPtInChinese) {
  EXPECT_EQ(PopoverValueLabels::snowDepth(SnowSettings{}, ResolvedLanguage::zhHans), "23 pt");
}

TEST(PopoverValueLabels, WallpaperHelpJoinsNameAndTagline) {
  EXPECT_EQ(
      PopoverValueLabels::wallpaperHelp(WinterWallpaperPreset::cozyCabin, ResolvedLanguage::en),
      "Cozy Christmas Cabin \u00b7 Warm chalet");
  EXPECT_EQ(PopoverValueLabels::wallpaperHelp(WinterWallpaperPreset::auroraPeaks,
                                              ResolvedLanguage::zhHans),
            "北欧极光雪山 \u00b7 北欧极光");
}

struct LookCase {
  const char* name;
  VisionGestureStatus status;
  // Written as the dot first and the warning second; both are false while the camera is off or
  // starting.
  GestureStatusLook look;
};

TEST(GestureStatusLook, DotOnlyWhileRunningWarningWhenTheCameraCannotBeUsed) {
  const LookCase cases[] = {
      {"off", VisionGestureStatus::off(), {false, false}},
      {"starting", VisionGestureStatus::starting(), {false, false}},
      {"running", VisionGestureStatus::running(), {true, false}},
      {"denied", VisionGestureStatus::permissionDenied(), {false, true}},
      {"unavailable",
       VisionGestureStatus::unavailable("No camera detected on this computer."),
       {false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GestureStatusLook::of(c.status), c.look);
  }
}

}  // namespace
}  // namespace mistvale
