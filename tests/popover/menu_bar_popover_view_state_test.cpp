/*
 * Checks that equality of the popover's view state notices a change in the members tried here. A
 * table pairs a label with a function that alters one member, and a test applies it to fresh
 * states, expecting a difference from the default and a match between two states altered alike.
 * Two more tests look inside compound members: the message carried by an unavailable camera
 * status, and optionals that are empty or filled.
 */
#include "core/popover/menu_bar_popover_view_state.h"

#include <gtest/gtest.h>

#include <functional>

namespace mistvale {
namespace {

struct FieldCase {
  const char* name;
  // A callable fits here because the members differ in type. It has to set something other than
  // the default value, or the inequality checks fail.
  std::function<void(MenuBarPopoverViewState&)> change;
};

// Every field, changed alone from the default view state.
const FieldCase kFieldCases[] = {
    {"resolvedLanguage", [](auto& s) { s.resolvedLanguage = ResolvedLanguage::zhHans; }},
    {"pauseReason", [](auto& s) { s.pauseReason = RenderPauseReason::userPaused; }},
    {"activeFPS", [](auto& s) { s.activeFPS = 30; }},
    {"isPlayModeActive", [](auto& s) { s.isPlayModeActive = true; }},
    {"airGesturesEnabled", [](auto& s) { s.airGesturesEnabled = true; }},
    {"gestureStatus", [](auto& s) { s.gestureStatus = VisionGestureStatus::running(); }},
    {"showGesturePrivacyConfirm", [](auto& s) { s.showGesturePrivacyConfirm = true; }},
    {"launchAtLogin", [](auto& s) { s.launchAtLogin = true; }},
    {"launchAtLoginNotice",
     [](auto& s) { s.launchAtLoginNotice = LaunchAtLoginNoticeKind::requiresApproval; }},
    {"launchAtLoginNoticeDetail", [](auto& s) { s.launchAtLoginNoticeDetail = "a.desktop: full"; }},
    {"activeWallpaper", [](auto& s) { s.activeWallpaper = WinterWallpaperPreset::cozyCabin; }},
    {"hasAppliedWallpaper", [](auto& s) { s.hasAppliedWallpaper = true; }},
    {"isApplyingWallpaper", [](auto& s) { s.isApplyingWallpaper = true; }},
    {"wallpaperNotice",
     [](auto& s) { s.wallpaperNotice = MistvaleStringKey::wallpaperRestoredNotice; }},
};

TEST(MenuBarPopoverViewState, EveryFieldTakesPartInEquality) {
  const MenuBarPopoverViewState reference;
  for (const auto& c : kFieldCases) {
    SCOPED_TRACE(c.name);
    MenuBarPopoverViewState changed;
    c.change(changed);
    EXPECT_NE(changed, reference);
    // The comparison is repeated with the operands swapped, so it has to be symmetric.
    EXPECT_NE(reference, changed);
    // A second state altered by the same function must compare equal, which rules out a comparison
    // that simply reports every altered state as different.
    MenuBarPopoverViewState same;
    c.change(same);
    EXPECT_EQ(changed, same);
  }
}

TEST(MenuBarPopoverViewState, CameraStatusComparesTheUnavailableMessage) {
  MenuBarPopoverViewState a;
  MenuBarPopoverViewState b;
  // Both sides are in the unavailable state, so the message alone tells them apart.
  a.gestureStatus = VisionGestureStatus::unavailable("No camera was found.");
  b.gestureStatus = VisionGestureStatus::unavailable("The camera is in use.");
  EXPECT_NE(a, b);
  b.gestureStatus = VisionGestureStatus::unavailable("No camera was found.");
  EXPECT_EQ(a, b);
}

TEST(MenuBarPopoverViewState, AbsentOptionalsAreEqualAndNeverEqualAPresentOne) {
  MenuBarPopoverViewState a;
  MenuBarPopoverViewState b;
  // Confirms the starting point: the optionals begin empty, and a keeps its empty notice for the
  // loop below.
  EXPECT_FALSE(a.pauseReason.has_value());
  EXPECT_FALSE(a.wallpaperNotice.has_value());
  EXPECT_EQ(a, b);
  for (MistvaleStringKey key : {MistvaleStringKey::wallpaperRestoredNotice,
                                MistvaleStringKey::wallpaperApplyFailedNotice}) {
    b.wallpaperNotice = key;
    EXPECT_NE(a, b);
  }
}

}  // namespace
}  // namespace mistvale
