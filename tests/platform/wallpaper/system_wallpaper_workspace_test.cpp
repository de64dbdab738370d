#include "platform/wallpaper/system_wallpaper_workspace.h"

#include <gtest/gtest.h>

namespace mistvale {
namespace {

TEST(SystemWallpaperWorkspace, BackendFollowsTheRunningDesktop) {
  struct DesktopCase {
    const char* currentDesktop;
    const char* session;
    WallpaperDesktop expected;
  };
  constexpr DesktopCase kCases[] = {
      {"GNOME", "", WallpaperDesktop::gnome},
      {"ubuntu:GNOME", "", WallpaperDesktop::gnome},
      {"Budgie:GNOME", "", WallpaperDesktop::gnome},
      {"X-Cinnamon", "", WallpaperDesktop::cinnamon},
      {"XFCE", "", WallpaperDesktop::xfce},
      {"KDE", "plasma", WallpaperDesktop::plasma},
      {"MATE", "", WallpaperDesktop::mate},
      {"LXQt", "", WallpaperDesktop::lxqt},
      {"LXDE", "", WallpaperDesktop::lxde},
      {"", "LXDE", WallpaperDesktop::lxde},
      {"", "mate", WallpaperDesktop::mate},
      {"i3", "", WallpaperDesktop::otherX11},
      {"", "xfce", WallpaperDesktop::xfce},
      {"", "openbox", WallpaperDesktop::otherX11},
      // The session name counts only when the desktop names none.
      {"i3", "gnome", WallpaperDesktop::otherX11},
      {"LXQt", "mate", WallpaperDesktop::lxqt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.currentDesktop) + " / " + c.session);
    EXPECT_EQ(wallpaperDesktopFor(c.currentDesktop, c.session), c.expected);
  }
}

}  // namespace
}  // namespace mistvale
