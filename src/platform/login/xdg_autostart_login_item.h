#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/login/desktop_entry.h"
#include "core/login/login_item_service.h"

namespace mistvale {

// The login item as a freedesktop autostart entry named after the application's id,
// "com.mistvale.app.desktop".
//
// The desktops start what the merged autostart folders list: the user's folder
// ($XDG_CONFIG_HOME/autostart) and the system-wide ones ($XDG_CONFIG_DIRS/autostart, most
// important first), where a user entry hides every system entry of the same file name. The
// status reads that merged view; registering writes the user entry, replacing it atomically;
// unregistering removes the user entry, or, when a system-wide entry would then take over,
// replaces it with one that says Hidden=true.
//
// Earlier versions named the entry "mistvale.desktop". An entry of that name still counts
// in the status; registering replaces it with the entry of the current name (the new one is
// written first, then the old one removed), unregistering removes (or hides) both, and
// migrateLegacyEntry() moves an enabled one over at start.
//
// There is no approval step on these desktops, so the status is never requiresApproval.
// Main thread only; nothing is cached, every call reads the folders afresh. Entries are read
// through DesktopEntry::read, which never waits on a file that is not a regular one.
class XdgAutostartLoginItem final : public LoginItemService {
public:
  static constexpr const char* kEntryFileName = "com.mistvale.app.desktop";
  // The name earlier versions wrote.
  static constexpr const char* kLegacyEntryFileName = "mistvale.desktop";

  struct Locations {
    // $XDG_CONFIG_HOME, or ~/.config.
    std::filesystem::path configHome;
    // $XDG_CONFIG_DIRS, or /etc/xdg; most important first.
    std::vector<std::filesystem::path> configDirectories;
    // Where a TryExec or Exec program without a slash is looked for ($PATH).
    std::vector<std::filesystem::path> executableSearchPath;
  };

  // The locations from the environment; absent when neither XDG_CONFIG_HOME nor HOME names
  // a folder.
  [[nodiscard]] static std::optional<Locations> systemLocations();

  // `installedProgram` is the absolute path of this program when it runs from an installed
  // location, which the entry then starts; absent for any other copy (a build tree), which
  // cannot be registered.
  XdgAutostartLoginItem(Locations locations, std::optional<std::filesystem::path> installedProgram);

  [[nodiscard]] bool runsFromInstalledLocation() const override {
    return installedProgram_.has_value();
  }
  [[nodiscard]] LoginItemStatus status() const override;
  [[nodiscard]] Result<void> registerItem() override;
  [[nodiscard]] Result<void> unregisterItem() override;

  // Moves an enabled entry of the earlier name over to the current name, so that it starts
  // this installed copy: true when it did. Nothing happens for a copy that is not installed,
  // when an entry of the current name exists, or when the earlier entry starts nothing.
  [[nodiscard]] Result<bool> migrateLegacyEntry();

  // The user's entry, whether or not it exists.
  [[nodiscard]] std::filesystem::path userEntryPath() const;
  // The user's entry of the earlier name, whether or not it exists.
  [[nodiscard]] std::filesystem::path legacyUserEntryPath() const;

private:
  [[nodiscard]] std::filesystem::path userEntryPath(const char* fileName) const;
  // The system-wide entry of `fileName` that the desktops would read without a user entry.
  [[nodiscard]] std::optional<std::filesystem::path> systemEntryPath(const char* fileName) const;
  // The status that the entries of `fileName` give, user entry first.
  [[nodiscard]] LoginItemStatus statusOfName(const char* fileName) const;
  [[nodiscard]] LoginItemStatus statusOfEntry(const std::filesystem::path& path) const;
  [[nodiscard]] bool programExists(const std::string& program) const;
  // Makes nothing start through the entries of `fileName`.
  [[nodiscard]] Result<void> removeEntry(const char* fileName);
  // Replaces the user's entry `fileName` with `text`, atomically.
  [[nodiscard]] Result<void> writeUserEntry(const char* fileName, const std::string& text) const;

  Locations locations_;
  std::optional<std::filesystem::path> installedProgram_;
};

}  // namespace mistvale
