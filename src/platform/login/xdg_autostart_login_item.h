#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/login/desktop_entry.h"
#include "core/login/login_item_service.h"

namespace mistvale {

// The login item as a freedesktop autostart entry, "mistvale.desktop".
//
// The desktops start what the merged autostart folders list: the user's folder
// ($XDG_CONFIG_HOME/autostart) and the system-wide ones ($XDG_CONFIG_DIRS/autostart, most
// important first), where a user entry hides every system entry of the same file name. The
// status reads that merged view; registering writes the user entry, replacing it atomically;
// unregistering removes the user entry, or, when a system-wide entry would then take over,
// replaces it with one that says Hidden=true.
//
// There is no approval step on these desktops, so the status is never requiresApproval.
// Main thread only; nothing is cached, every call reads the folders afresh.
class XdgAutostartLoginItem final : public LoginItemService {
public:
  static constexpr const char* kEntryFileName = "mistvale.desktop";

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

  // The user's entry, whether or not it exists.
  [[nodiscard]] std::filesystem::path userEntryPath() const;

private:
  // The system-wide entry that the desktops would read without a user entry.
  [[nodiscard]] std::optional<std::filesystem::path> systemEntryPath() const;
  [[nodiscard]] LoginItemStatus statusOfEntry(const std::filesystem::path& path) const;
  [[nodiscard]] bool programExists(const std::string& program) const;
  // Replaces the user's entry with `text`, atomically.
  [[nodiscard]] Result<void> writeUserEntry(const std::string& text) const;

  Locations locations_;
  std::optional<std::filesystem::path> installedProgram_;
};

}  // namespace mistvale
