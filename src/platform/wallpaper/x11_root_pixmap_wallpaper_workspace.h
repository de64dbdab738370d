#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/image/cairo_surface.h"
#include "core/wallpaper/wallpaper_workspace_protocol.h"

namespace mistvale {

class RootPixmapWatch;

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
// alone, since that client may still be using it. Beside it, _MISTVALE_ROOTPMAP_FILES names
// that pixmap and the file each display shows in it: while _XROOTPMAP_ID names the same
// pixmap, what a display shows is that file, in this run and in any later one, so a winter
// picture is never taken for the user's.
//
// The root pixmap has no file behind it, so a display's own picture is kept as a PNG snapshot
// of its part of the pixmap in `originalsDirectory` (made 0700, the snapshots 0600), which
// stands in for the picture's file. Each snapshot gets a new name: none is ever written over.
// A desktop window (a file manager's desktop) that covers a monitor hides the root there:
// setting a picture on such a monitor fails instead of claiming a success nobody sees.
//
// A root without a pixmap shows the server's own background. It needs no snapshot, so it is
// recorded even when no file can be written (showsNoPicture()); the desktop value
// "rootBackground" = "serverDefault" makes setting it back give the whole root its default
// background again (a colour set with xsetroot -solid is not known to the server's clients and
// comes back as that default): the properties we set are removed, the root's background
// pixmap is set to None and the root cleared, and our pixmap is freed. It counts as done only
// when reading the properties back finds none and our pixmap gone.
//
// Every call opens its own connection and reads the monitors anew. Its calls come one at a time
// (in the program, from the wallpaper service's serial queue), never from two threads at once;
// a thread of its own watches the root's pixmap for changes by other clients, and tells the
// observer of each, so that a picture another tool sets while we run is known at once.
class X11RootPixmapWallpaperWorkspace final : public WallpaperWorkspaceProtocol {
public:
  // `displayName` empty means $DISPLAY.
  X11RootPixmapWallpaperWorkspace(std::string displayName,
                                  std::filesystem::path originalsDirectory);
  ~X11RootPixmapWallpaperWorkspace() override;
  X11RootPixmapWallpaperWorkspace(const X11RootPixmapWallpaperWorkspace&) = delete;
  X11RootPixmapWallpaperWorkspace& operator=(const X11RootPixmapWallpaperWorkspace&) = delete;

  std::vector<WallpaperScreenInfo> connectedScreens() override;
  // The X display ("<host>:<number>"): two sessions of one user number their monitors alike.
  std::string backupScope() const override;
  std::optional<std::filesystem::path> desktopImageURL(std::uint32_t displayID) override;
  // The file our mark names for the display, without keeping a snapshot of anything else.
  std::optional<std::filesystem::path> shownImageFile(std::uint32_t displayID) override;
  // No background pixmap on the root: the server's own background shows, which needs no
  // snapshot to come back.
  bool showsNoPicture(std::uint32_t displayID) override;
  // Asking keeps a snapshot of a picture not of ours.
  bool readsWithoutCopies() const override { return false; }
  // Our mark names every winter picture the root shows (see shownImageFile()).
  bool namesEveryOwnPicture() const override { return true; }
  // Called on the watch's thread each time _XROOTPMAP_ID changes, ours included.
  void setShownChangeObserver(std::function<void()> changed) override;
  WallpaperPictureOptions desktopImageOptions(std::uint32_t displayID) override;
  WallpaperResult<void> setDesktopImage(const std::filesystem::path& file, std::uint32_t displayID,
                                        const WallpaperPictureOptions& options) override;

  static constexpr std::string_view kRootBackgroundValue = "rootBackground";
  static constexpr std::string_view kServerDefault = "serverDefault";

private:
  [[nodiscard]] WallpaperResult<void> restoreServerBackground();
  [[nodiscard]] std::optional<std::filesystem::path> shownPicture(std::uint32_t displayID,
                                                                  bool snapshotIfUnknown);
  // The snapshot file that shows `pixels`: the one already kept when it shows the same, else a
  // new one in the originals folder, made private; none (logged) when it cannot be written.
  [[nodiscard]] std::optional<std::filesystem::path> keepSnapshot(std::uint32_t displayID,
                                                                  const CairoSurface& pixels) const;
  std::string displayName_;
  std::filesystem::path originalsDirectory_;
  std::unique_ptr<RootPixmapWatch> watch_;
};

}  // namespace mistvale
