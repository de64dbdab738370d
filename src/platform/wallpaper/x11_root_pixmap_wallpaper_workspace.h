#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/wallpaper/wallpaper_workspace_protocol.h"

namespace mistvale {

// The desktop picture of an X11 desktop without a desktop service of its own: the root
// window's background pixmap, as set by the classic wallpaper setters, with one picture per
// RandR monitor painted into that monitor's part of the pixmap.
//
// Setting makes a new pixmap of the whole root, copies the current background into it,
// paints the picture (a PNG, or a JPEG photograph) into the monitor's rectangle, scaled as the
// options ask, and publishes it in _XROOTPMAP_ID and
// ESETROOT_PMAP_ID (which compositors and terminals read) from a connection whose resources
// outlive it (RetainPermanent). The pixmap that is replaced is freed only when it is one this
// workspace made, remembered in _MISTVALE_ROOTPMAP_ID; one set by another client is left
// alone, since that client may still be using it.
//
// The root pixmap has no file behind it, so a display's own picture is kept as a PNG snapshot
// of its part of the pixmap in `originalsDirectory`, which stands in for the picture's file.
// A desktop window (a file manager's desktop) that covers a monitor hides the root there:
// setting a picture on such a monitor fails instead of claiming a success nobody sees.
//
// A root without a pixmap shows the server's own background. It needs no snapshot, so it is
// recorded even when no file can be written (showsNoPicture()); the desktop value
// "rootBackground" = "serverDefault" makes setting it back give the whole root its default
// background again (a colour set with xsetroot -solid is not known to the server's clients and
// comes back as that default). That background is then captured into a new pixmap and
// published like a set picture, so that pseudo-transparent panels and terminals, which repaint
// only when _XROOTPMAP_ID names a new pixmap, show the restored background too.
//
// Every call opens its own connection and reads the monitors anew. Main thread only.
class X11RootPixmapWallpaperWorkspace final : public WallpaperWorkspaceProtocol {
public:
  // `displayName` empty means $DISPLAY.
  X11RootPixmapWallpaperWorkspace(std::string displayName,
                                  std::filesystem::path originalsDirectory);

  std::vector<WallpaperScreenInfo> connectedScreens() override;
  std::optional<std::filesystem::path> desktopImageURL(std::uint32_t displayID) override;
  // No background pixmap on the root: the server's own background shows, which needs no
  // snapshot to come back.
  bool showsNoPicture(std::uint32_t displayID) override;
  WallpaperPictureOptions desktopImageOptions(std::uint32_t displayID) override;
  WallpaperResult<void> setDesktopImage(const std::filesystem::path& file, std::uint32_t displayID,
                                        const WallpaperPictureOptions& options) override;

  static constexpr std::string_view kRootBackgroundValue = "rootBackground";
  static constexpr std::string_view kServerDefault = "serverDefault";

private:
  [[nodiscard]] WallpaperResult<void> restoreServerBackground();

  std::string displayName_;
  std::filesystem::path originalsDirectory_;
  // The file this workspace last set on each display, while the root shows its pixmap.
  std::map<std::uint32_t, std::filesystem::path> shownFiles_;
};

}  // namespace mistvale
