/*
 * Checks the rules that turn the properties of one X window into a window list entry, on structs
 * filled by hand, so no X server is needed. Layer, visibility, outer frame and alpha are tested
 * one function at a time; the last test goes through x11WindowFromProperties, which yields one
 * entry or none. The layer, visibility and entry tests share one constant set of atoms, and the
 * set passed to a rule has to be the one the window's types and states were filled from.
 */
#include "platform/desktop/x11_window_properties.h"

#include <gtest/gtest.h>

namespace mistvale {
namespace {

// Distinct made-up atom numbers; the rules only compare atoms.
X11Atoms testAtoms() {
  X11Atoms atoms;
  // The 17 atoms in the list get the values 500 to 516. An atom left out of the list gets no
  // number of its own here, so add it before a case relies on it.
  xcb_atom_t next = 500;
  for (xcb_atom_t* atom :
       {&atoms.netWmStateHidden, &atoms.netWmStateFullscreen, &atoms.netWmStateAbove,
        &atoms.netWmWindowTypeDesktop, &atoms.netWmWindowTypeDock, &atoms.netWmWindowTypeToolbar,
        &atoms.netWmWindowTypeMenu, &atoms.netWmWindowTypeUtility, &atoms.netWmWindowTypeSplash,
        &atoms.netWmWindowTypeDialog, &atoms.netWmWindowTypeDropdownMenu,
        &atoms.netWmWindowTypePopupMenu, &atoms.netWmWindowTypeTooltip,
        &atoms.netWmWindowTypeNotification, &atoms.netWmWindowTypeCombo, &atoms.netWmWindowTypeDnd,
        &atoms.netWmWindowTypeNormal}) {
    *atom = next++;
  }
  return atoms;
}

const X11Atoms kAtoms = testAtoms();
// Lies outside 500 to 516, so it equals none of the atoms numbered above.
constexpr xcb_atom_t kUnknownType = 9999;

struct LayerCase {
  const char* name;
  // Order matters: the first type the rules know decides the layer.
  std::vector<xcb_atom_t> types;
  std::vector<xcb_atom_t> states;
  bool overrideRedirect;
  // Empty means no layer at all, as for the desktop window, which is not the same as layer 0.
  std::optional<std::int64_t> expected;
};

// State and override-redirect count only for some types. Above lifts a normal window from 0 to 3
// but leaves a dock at 20, and fullscreen cancels it, giving 0. Override-redirect gives 1000
// without a type and 24 with the normal type, yet changes nothing for a dock.
TEST(X11WindowLayer, FollowsTypeStateAndOverrideRedirect) {
  const LayerCase cases[] = {
      {"untyped", {}, {}, false, 0},
      {"normal", {kAtoms.netWmWindowTypeNormal}, {}, false, 0},
      {"dialog", {kAtoms.netWmWindowTypeDialog}, {}, false, 0},
      {"fullscreen", {kAtoms.netWmWindowTypeNormal}, {kAtoms.netWmStateFullscreen}, false, 0},
      {"kept above", {kAtoms.netWmWindowTypeNormal}, {kAtoms.netWmStateAbove}, false, 3},
      {"fullscreen and above", {}, {kAtoms.netWmStateAbove, kAtoms.netWmStateFullscreen}, false, 0},
      {"utility", {kAtoms.netWmWindowTypeUtility}, {}, false, 3},
      {"toolbar", {kAtoms.netWmWindowTypeToolbar}, {}, false, 3},
      {"torn-off menu", {kAtoms.netWmWindowTypeMenu}, {}, false, 3},
      {"dock", {kAtoms.netWmWindowTypeDock}, {}, false, 20},
      {"dock kept above", {kAtoms.netWmWindowTypeDock}, {kAtoms.netWmStateAbove}, false, 20},
      {"override-redirect dock", {kAtoms.netWmWindowTypeDock}, {}, true, 20},
      {"notification", {kAtoms.netWmWindowTypeNotification}, {}, false, 24},
      {"popup menu", {kAtoms.netWmWindowTypePopupMenu}, {}, true, 101},
      {"dropdown menu", {kAtoms.netWmWindowTypeDropdownMenu}, {}, false, 101},
      {"combo", {kAtoms.netWmWindowTypeCombo}, {}, false, 101},
      {"tooltip", {kAtoms.netWmWindowTypeTooltip}, {}, true, 102},
      {"drag image", {kAtoms.netWmWindowTypeDnd}, {}, false, 102},
      {"untyped override-redirect", {}, {}, true, 1000},
      {"normal override-redirect", {kAtoms.netWmWindowTypeNormal}, {}, true, 24},
      {"desktop", {kAtoms.netWmWindowTypeDesktop}, {}, false, std::nullopt},
      {"unknown type then utility", {kUnknownType, kAtoms.netWmWindowTypeUtility}, {}, false, 3},
      {"first known type decides",
       {kAtoms.netWmWindowTypeDialog, kAtoms.netWmWindowTypeDock},
       {},
       false,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    X11WindowProperties window;
    window.types = c.types;
    window.states = c.states;
    window.overrideRedirect = c.overrideRedirect;
    EXPECT_EQ(x11WindowLayer(window, kAtoms), c.expected);
  }
}

struct ShownCase {
  const char* name;
  bool viewable;
  std::vector<xcb_atom_t> states;
  std::optional<std::uint32_t> desktop;
  // Empty when the current desktop is not known; a window on desktop 3 then still counts as shown.
  std::optional<std::uint32_t> currentDesktop;
  bool expected;
};

// The minimised row is viewable and on the current desktop, so only its hidden state rules it out.
// 0xFFFFFFFF is the EWMH value for all desktops, so it passes although it differs from the current
// desktop 1.
TEST(X11WindowShown, NeedsViewableNotHiddenAndTheCurrentDesktop) {
  const ShownCase cases[] = {
      {"plain", true, {}, std::nullopt, std::nullopt, true},
      {"unmapped", false, {}, std::nullopt, std::nullopt, false},
      {"minimised", true, {kAtoms.netWmStateHidden}, 0, 0, false},
      {"current desktop", true, {}, 1, 1, true},
      {"other desktop", true, {}, 2, 1, false},
      {"every desktop", true, {}, 0xFFFFFFFF, 1, true},
      {"no current desktop known", true, {}, 3, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    X11WindowProperties window;
    window.viewable = c.viewable;
    window.states = c.states;
    window.desktop = c.desktop;
    EXPECT_EQ(isX11WindowShown(window, kAtoms, c.currentDesktop), c.expected);
  }
}

TEST(X11OuterFrame, GrowsByDecorationsAndShrinksByClientSideShadows) {
  X11WindowProperties window;
  window.clientArea = {101, 120, 300, 200};
  EXPECT_EQ(x11OuterFrame(window), (PixelRect{101, 120, 300, 200}));

  // The order is left, right, top, bottom: x is 101 - 1, y is 120 - 20, the width 300 + 1 + 2 and
  // the height 200 + 20 + 5.
  window.frameExtents = FrameExtents{1, 2, 20, 5};
  EXPECT_EQ(x11OuterFrame(window), (PixelRect{100, 100, 303, 225}));

  // The struct is reused, so each adjustment is undone before the next is measured alone.
  window.frameExtents.reset();
  window.gtkFrameExtents = FrameExtents{10, 12, 8, 14};
  EXPECT_EQ(x11OuterFrame(window), (PixelRect{111, 128, 278, 178}));

  window.gtkFrameExtents.reset();
  // The border lies outside the client area on all four sides: the origin moves out by 3 and each
  // size grows by 6.
  window.borderWidth = 3;
  EXPECT_EQ(x11OuterFrame(window), (PixelRect{98, 117, 306, 206}));
  window.borderWidth = 0;

  // Shadows wider than the window leave an empty frame, never a negative size.
  window.gtkFrameExtents = FrameExtents{200, 200, 150, 150};
  window.frameExtents.reset();
  // Plain subtraction would give 300 - 400 and 200 - 300, both -100. Only the size is checked, not
  // where the empty frame lies.
  const PixelRect collapsed = x11OuterFrame(window);
  EXPECT_EQ(collapsed.width, 0);
  EXPECT_EQ(collapsed.height, 0);
}

TEST(X11WindowAlpha, ScalesTheOpacityCardinal) {
  X11WindowProperties window;
  EXPECT_DOUBLE_EQ(x11WindowAlpha(window), 1.0);
  window.opacity = 0xFFFFFFFF;
  EXPECT_DOUBLE_EQ(x11WindowAlpha(window), 1.0);
  window.opacity = 0;
  EXPECT_DOUBLE_EQ(x11WindowAlpha(window), 0.0);
  // Divided by 0xFFFFFFFF this falls about 1.2e-10 short of one half, hence the tolerance.
  window.opacity = 0x7FFFFFFF;
  EXPECT_NEAR(x11WindowAlpha(window), 0.5, 1e-9);
}

TEST(X11WindowFromProperties, DropsHiddenAndDesktopWindows) {
  X11WindowProperties window;
  window.window = 0x400001;
  window.viewable = true;
  window.clientArea = {10, 20, 300, 200};
  window.ownerPID = 4242;
  // A fully transparent window is still listed, with alpha 0; opacity does not decide whether
  // there is an entry.
  window.opacity = 0;
  const auto listed = x11WindowFromProperties(window, kAtoms, std::nullopt);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->windowNumber, 0x400001);
  EXPECT_EQ(listed->ownerPID, 4242);
  EXPECT_EQ(listed->layer, 0);
  EXPECT_EQ(listed->frame, (PixelRect{10, 20, 300, 200}));
  EXPECT_DOUBLE_EQ(listed->alpha, 0.0);

  window.types = {kAtoms.netWmWindowTypeDesktop};
  EXPECT_FALSE(x11WindowFromProperties(window, kAtoms, std::nullopt));
  // Without this the desktop type would still drop the window, and the hidden state would not be
  // tested by itself.
  window.types.clear();
  window.states = {kAtoms.netWmStateHidden};
  EXPECT_FALSE(x11WindowFromProperties(window, kAtoms, std::nullopt));
}

}  // namespace
}  // namespace mistvale
