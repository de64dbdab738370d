#include "platform/wallpaper/system_wallpaper_workspace.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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

// The backend is the desktop's own where its mechanism is installed here (the MATE schema,
// pcmanfm, pcmanfm-qt), else the root window.
TEST(SystemWallpaperWorkspace, NewDesktopsUseTheirOwnMechanismWhenItIsInstalled) {
  struct CreateCase {
    const char* currentDesktop;
    const char* path;
    WallpaperDesktop expected;
  };
  constexpr CreateCase kCases[] = {
      {"MATE", "/usr/bin", WallpaperDesktop::mate},
      {"LXDE", "/usr/bin", WallpaperDesktop::lxde},
      {"LXQt", "/usr/local/bin:/usr/bin", WallpaperDesktop::lxqt},
      // Without the file manager on PATH there is no desktop of its own to ask.
      {"LXDE", "/nonexistent", WallpaperDesktop::otherX11},
      {"LXQt", "", WallpaperDesktop::otherX11},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.currentDesktop) + " with PATH " + c.path);
    const auto workspace = SystemWallpaperWorkspace::create(
        [&c](const char* name) -> std::optional<std::string> {
          const std::string variable(name);
          if (variable == "XDG_CURRENT_DESKTOP") return c.currentDesktop;
          if (variable == "PATH") return c.path;
          if (variable == "HOME") return "/nonexistent-home";
          return std::nullopt;
        },
        "/nonexistent-originals");
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->desktop(), c.expected);
  }
}

}  // namespace
}  // namespace mistvale
