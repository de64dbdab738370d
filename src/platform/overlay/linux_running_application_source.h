#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/overlay/running_application_source.h"

namespace mistvale {

// Which processes run an installed application, on Linux.
//
// An application's identifier here is its desktop entry's id: the installed
// "<id>.desktop" file (for example "com.mistvale.app.desktop") under the XDG application
// directories, read through DesktopEntry::read (regular files only, never waiting on one that
// is not). The application's executable is the program of that entry's Exec line, and its
// processes are those whose /proc/<pid>/exe is that executable. This process's own identifier
// is the id of the installed entry whose program is this process's executable; a build run from
// its build tree has none.
//
// Reading /proc is done with error codes throughout: processes end while they are read and
// other users' executables are not readable, and both only leave the process out.
class LinuxRunningApplicationSource final : public RunningApplicationSource {
public:
  struct Locations {
    // Directories that hold "applications/<id>.desktop", most important first.
    std::vector<std::filesystem::path> dataDirectories;
    // Where the processes are listed.
    std::filesystem::path procRoot = "/proc";
    // This process's executable.
    std::filesystem::path ownExecutable = "/proc/self/exe";
    // Directories searched for an Exec program without a slash.
    std::vector<std::filesystem::path> executableSearchPath;
  };

  // The XDG data directories ($XDG_DATA_HOME, then $XDG_DATA_DIRS, with their defaults), the
  // real /proc and $PATH.
  [[nodiscard]] static Locations systemLocations();

  LinuxRunningApplicationSource();
  explicit LinuxRunningApplicationSource(Locations locations);

  [[nodiscard]] std::int32_t ownProcessID() const override;
  [[nodiscard]] std::optional<std::string> ownApplicationID() const override {
    return ownApplicationID_;
  }
  [[nodiscard]] std::vector<std::int32_t> processIDs(std::string_view applicationID) const override;

  // The canonical path of the program that the desktop entry `applicationID` starts; absent
  // when no such entry is installed or its program does not exist.
  [[nodiscard]] std::optional<std::filesystem::path> executableOf(
      std::string_view applicationID) const;

private:
  [[nodiscard]] std::optional<std::filesystem::path> programOfEntry(
      const std::filesystem::path& desktopFile) const;
  [[nodiscard]] std::optional<std::string> findOwnApplicationID() const;

  Locations locations_;
  std::optional<std::filesystem::path> ownExecutable_;
  std::optional<std::string> ownApplicationID_;
};

}  // namespace mistvale
