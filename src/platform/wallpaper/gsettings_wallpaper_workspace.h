#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/serial_queue.h"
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
// gets the same URI in both keys.
//
// A change counts as done only once its settings service took it and the keys read back as
// written. With GNOME's dconf, the writes travel over the session bus to dconf-service, and GIO
// answers reads from its own queue of writes not yet taken: the keys are read instead through a
// second settings backend of the same kind, which has written nothing and so reads what the
// service stored. Waiting for the service (g_settings_sync()) cannot be interrupted and would
// wait D-Bus's own 25 s for a stopped one, so it runs on a thread of its own (left to end by
// itself) and is waited for `callTimeout` at most; one not answered in time is logged, reported
// as unconfirmed (the write may still land) and ends the work until the next apply or restore
// begins (see beginWork()). Reads wait only for a write of ours still unanswered, which could yet
// change what they find; within the same time. One thread at a time (the wallpaper service's
// queue).
class GSettingsWallpaperWorkspace final : public WallpaperWorkspaceProtocol {
public:
  static constexpr std::uint32_t kWholeDesktopDisplayID = 1;
  static constexpr const char* kGnomeSchema = "org.gnome.desktop.background";
  static constexpr const char* kCinnamonSchema = "org.cinnamon.desktop.background";
  static constexpr const char* kMateSchema = "org.mate.background";
  // dconf-service answers in milliseconds; as long as xfconf is given.
  static constexpr std::chrono::milliseconds kCallTimeout{5000};

  // Absent when the schema is not installed.
  [[nodiscard]] static std::unique_ptr<GSettingsWallpaperWorkspace> create(
      const char* schemaID, std::chrono::milliseconds callTimeout = kCallTimeout);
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
  void beginWork(std::optional<std::chrono::steady_clock::time_point> deadline) override;

private:
  GSettingsWallpaperWorkspace(GSettings* settings, GSettings* reader, std::string schemaID,
                              bool pictureByURI, bool hasDarkPicture,
                              std::chrono::milliseconds callTimeout);
  // Waits for the writes handed to GIO to reach the settings service, within the call's time
  // and the work's deadline; false (and the work given up) when they did not. `what` names
  // what waited, for the log.
  [[nodiscard]] bool waitForService(const std::string& what);
  // Whether the keys may be read: not once this work gave up, and only when the service has
  // answered every write of ours (one still unanswered may yet change them; it is waited for).
  [[nodiscard]] bool readable();
  [[nodiscard]] std::string logPrefix() const;
  [[nodiscard]] std::string stringValue(const char* key) const;
  // Whether the user (or a program) set `key`, rather than it showing its default.
  [[nodiscard]] bool userSet(const char* key) const;
  // The local file a stored picture value names: a file URI, or an absolute path for a
  // schema that keeps paths.
  [[nodiscard]] std::optional<std::filesystem::path> fileOf(const std::string& value) const;

  // Written through; read only for what the schema says (writability, known styles).
  GSettings* settings_;
  // What the settings service stored (settings_ itself for a backend that writes in-process).
  GSettings* reader_;
  std::string schemaID_;
  const char* pictureKey_;
  bool pictureByURI_;
  bool hasDarkPicture_;
  std::chrono::milliseconds callTimeout_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  // A wait for the service of this apply or restore ran out: nothing more is read or written.
  bool gaveUp_ = false;
  // A write of ours the service has not answered yet (since a wait for it ran out).
  bool unanswered_ = false;
  // Runs g_settings_sync(); a wait left behind ends by itself after the workspace is gone.
  SerialQueue syncQueue_{"mistvale.gsync", QueueShutdown::DetachThread};
};

}  // namespace mistvale
