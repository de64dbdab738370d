#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/wallpaper/wallpaper_workspace_protocol.h"

using GSettings = struct _GSettings;

namespace mistvale {

// The desktop picture of GNOME, Cinnamon and MATE: the keys picture-uri, picture-uri-dark
// (where the schema has it) and picture-options of their background schema (MATE's names the
// picture by path, in picture-filename), through GIO's settings API. These desktops show one
// picture on every monitor, so the workspace reports the whole desktop as one display,
// `kWholeDesktopDisplayID`, and the user's picture is backed up and restored as one entry whatever
// monitors come and go.
//
// Reading reports the exact stored values as desktop values, so that a picture set back
// restores the very URIs and picture options that were there; a key the user had never set
// is reset instead, so that it follows its default again. A picture key left at a default that
// names no file here (MATE's "${prefix}/..." path) counts as showing no picture. A new picture
// gets the same URI in both keys. Every change is written before the call returns.
class GSettingsWallpaperWorkspace final : public WallpaperWorkspaceProtocol {
public:
  static constexpr std::uint32_t kWholeDesktopDisplayID = 1;
  static constexpr const char* kGnomeSchema = "org.gnome.desktop.background";
  static constexpr const char* kCinnamonSchema = "org.cinnamon.desktop.background";
  static constexpr const char* kMateSchema = "org.mate.background";

  // Absent when the schema is not installed.
  [[nodiscard]] static std::unique_ptr<GSettingsWallpaperWorkspace> create(const char* schemaID);
  ~GSettingsWallpaperWorkspace() override;
  GSettingsWallpaperWorkspace(const GSettingsWallpaperWorkspace&) = delete;
  GSettingsWallpaperWorkspace& operator=(const GSettingsWallpaperWorkspace&) = delete;

  std::vector<WallpaperScreenInfo> connectedScreens() override;
  std::optional<std::filesystem::path> desktopImageURL(std::uint32_t displayID) override;
  // An empty picture-uri (or picture-filename): the desktop shows its colour.
  bool showsNoPicture(std::uint32_t displayID) override;
  WallpaperPictureOptions desktopImageOptions(std::uint32_t displayID) override;
  WallpaperResult<void> setDesktopImage(const std::filesystem::path& file, std::uint32_t displayID,
                                        const WallpaperPictureOptions& options) override;

private:
  GSettingsWallpaperWorkspace(GSettings* settings, std::string schemaID, bool pictureByURI,
                              bool hasDarkPicture);
  [[nodiscard]] std::string stringValue(const char* key) const;
  // Whether the user (or a program) set `key`, rather than it showing its default.
  [[nodiscard]] bool userSet(const char* key) const;
  // The local file a stored picture value names: a file URI, or an absolute path for a
  // schema that keeps paths.
  [[nodiscard]] std::optional<std::filesystem::path> fileOf(const std::string& value) const;

  GSettings* settings_;
  std::string schemaID_;
  const char* pictureKey_;
  bool pictureByURI_;
  bool hasDarkPicture_;
};

}  // namespace mistvale
