#include "platform/login/xdg_autostart_login_item.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "core/base/application_id.h"
#include "core/base/atomic_file.h"
#include "core/base/file_descriptor.h"
#include "core/base/log.h"
#include "core/base/path_list.h"
#include "core/login/desktop_entry_exec.h"

namespace mistvale {
namespace {

namespace fs = std::filesystem;

// The entry is named after the application id, like the application entry and the icon.
constexpr std::string_view kEntryName = XdgAutostartLoginItem::kEntryFileName;
static_assert(kEntryName.starts_with(kApplicationID) && kEntryName.ends_with(".desktop") &&
              kEntryName.size() == kApplicationID.size() + std::string_view(".desktop").size());

bool isExecutableFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// Workaround for GLib's check of an entry's program. GLib's desktop entry loader
// (g_desktop_app_info_new_from_filename, seen with GLib 2.74; GNOME's session and the
// sessions forked from it read autostart entries through it) looks for the first Exec
// argument before it expands the field codes, so for a path holding "%" it looks for a
// program named with "%%", finds none and drops the entry. Such a path is started through env,
// which every session finds; TryExec still names the program itself (it has no field codes).
bool needsGLibPercentWorkaround(std::string_view program) {
  return program.find('%') != std::string_view::npos;
}

enum class Visibility { shown, hidden };

// The autostart entry that starts `program`. TryExec names the program, so that once it is
// uninstalled the sessions skip the entry without a word (GLib, dex and systemd's autostart
// generator all do) instead of each logging a failed start at every login.
Result<std::string> entryText(const fs::path& program, Visibility visibility) {
  const std::string path = program.string();
  Result<std::string> exec = execValueForProgram(path);
  if (!exec) return exec;
  std::string text =
      "[Desktop Entry]\nType=Application\nName=Mistvale\nTryExec=" + escapedStringValue(path) +
      "\n";
  text += (needsGLibPercentWorkaround(path) ? "Exec=env " : "Exec=") + *exec + "\n";
  text += visibility == Visibility::hidden ? "Hidden=true\n" : "X-GNOME-Autostart-enabled=true\n";
  return text;
}

// An entry that hides the entries of its name in the system-wide folders.
std::string hidingEntryText() {
  return "[Desktop Entry]\nType=Application\nName=Mistvale\nHidden=true\n";
}

}  // namespace

std::optional<XdgAutostartLoginItem::Locations> XdgAutostartLoginItem::systemLocations() {
  Locations locations;
  if (const char* configHome = std::getenv("XDG_CONFIG_HOME");
      configHome != nullptr && configHome[0] == '/') {
    locations.configHome = configHome;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    locations.configHome = fs::path(home) / ".config";
  } else {
    return std::nullopt;
  }
  locations.configDirectories = splitPathList(std::getenv("XDG_CONFIG_DIRS"));
  if (locations.configDirectories.empty()) locations.configDirectories = {"/etc/xdg"};
  locations.executableSearchPath = splitPathList(std::getenv("PATH"));
  return locations;
}

XdgAutostartLoginItem::XdgAutostartLoginItem(Locations locations,
                                             std::optional<fs::path> installedProgram)
    : locations_(std::move(locations)), installedProgram_(std::move(installedProgram)) {}

fs::path XdgAutostartLoginItem::userEntryPath() const {
  return userEntryPath(kEntryFileName);
}

fs::path XdgAutostartLoginItem::legacyUserEntryPath() const {
  return userEntryPath(kLegacyEntryFileName);
}

fs::path XdgAutostartLoginItem::userEntryPath(const char* fileName) const {
  return locations_.configHome / "autostart" / fileName;
}

std::optional<fs::path> XdgAutostartLoginItem::systemEntryPath(const char* fileName) const {
  for (const fs::path& directory : locations_.configDirectories) {
    fs::path candidate = directory / "autostart" / fileName;
    std::error_code error;
    if (fs::exists(candidate, error)) return candidate;
  }
  return std::nullopt;
}

LoginItemStatus XdgAutostartLoginItem::status() const {
  // The desktops start the entries of both names; either one that starts the program counts.
  const LoginItemStatus current = statusOfName(kEntryFileName);
  const LoginItemStatus legacy = statusOfName(kLegacyEntryFileName);
  for (const LoginItemStatus status : {LoginItemStatus::enabled, LoginItemStatus::notFound}) {
    if (current == status || legacy == status) return status;
  }
  return LoginItemStatus::notRegistered;
}

LoginItemStatus XdgAutostartLoginItem::statusOfName(const char* fileName) const {
  std::error_code error;
  const fs::path userEntry = userEntryPath(fileName);
  if (fs::exists(userEntry, error)) return statusOfEntry(userEntry);
  if (const std::optional<fs::path> systemEntry = systemEntryPath(fileName)) {
    return statusOfEntry(*systemEntry);
  }
  return LoginItemStatus::notRegistered;
}

LoginItemStatus XdgAutostartLoginItem::statusOfEntry(const fs::path& path) const {
  const Result<DesktopEntry> entry = DesktopEntry::read(path);
  if (!entry) {
    // The desktops skip an entry they cannot read, and it still hides the entries of its
    // name in the folders below it.
    logWarning("XdgAutostartLoginItem::status(): " + entry.error().message +
               "; the entry starts nothing");
    return LoginItemStatus::notRegistered;
  }
  if (entry->boolean("Hidden").value_or(false)) return LoginItemStatus::notRegistered;
  if (!entry->boolean("X-GNOME-Autostart-enabled").value_or(true)) {
    return LoginItemStatus::notRegistered;
  }
  // TryExec, when given, names the program whose presence decides; otherwise Exec's does.
  if (const std::optional<std::string> tryExec = entry->string("TryExec");
      tryExec && !tryExec->empty()) {
    if (!programExists(*tryExec)) return LoginItemStatus::notFound;
  }
  const std::optional<std::string> exec = entry->string("Exec");
  const std::optional<std::string> program = exec ? execProgram(*exec) : std::nullopt;
  if (!program || !programExists(*program)) return LoginItemStatus::notFound;
  return LoginItemStatus::enabled;
}

bool XdgAutostartLoginItem::programExists(const std::string& program) const {
  if (program.find('/') != std::string::npos) {
    // A relative path with a slash means nothing to a session starting programs.
    return program.front() == '/' && isExecutableFile(program);
  }
  for (const fs::path& directory : locations_.executableSearchPath) {
    if (isExecutableFile(directory / program)) return true;
  }
  return false;
}

Result<void> XdgAutostartLoginItem::registerItem() {
  if (!installedProgram_) return makeError("this copy of Mistvale is not installed");
  const Result<std::string> text = entryText(*installedProgram_, Visibility::shown);
  if (!text) {
    return makeError(installedProgram_->string() + ": " + text.error().message +
                     "; no entry written");
  }
  if (Result<void> written = writeUserEntry(kEntryFileName, *text); !written) return written;
  // Only once the entry of the current name stands does the earlier one go, so that a failure
  // in between leaves the program starting at login as before, not twice.
  return removeEntry(kLegacyEntryFileName);
}

Result<void> XdgAutostartLoginItem::unregisterItem() {
  if (Result<void> removed = removeEntry(kEntryFileName); !removed) return removed;
  return removeEntry(kLegacyEntryFileName);
}

Result<bool> XdgAutostartLoginItem::migrateLegacyEntry() {
  std::error_code error;
  if (!installedProgram_ || fs::exists(userEntryPath(), error) ||
      !fs::exists(legacyUserEntryPath(), error) ||
      statusOfEntry(legacyUserEntryPath()) != LoginItemStatus::enabled) {
    return false;
  }
  if (Result<void> registered = registerItem(); !registered) {
    return makeError(registered.error().message);
  }
  return true;
}

Result<void> XdgAutostartLoginItem::removeEntry(const char* fileName) {
  if (systemEntryPath(fileName)) {
    // Without a user entry the system-wide one would start the application again; a hidden
    // user entry of the same name switches it off for this user. It names this program too
    // when it can, as an application entry should.
    Result<std::string> text = makeError("");
    if (installedProgram_) text = entryText(*installedProgram_, Visibility::hidden);
    return writeUserEntry(fileName, text ? *text : hidingEntryText());
  }
  const fs::path userEntry = userEntryPath(fileName);
  std::error_code error;
  fs::remove(userEntry, error);
  if (error) return makeError(userEntry.string() + ": cannot remove: " + error.message());
  return {};
}

Result<void> XdgAutostartLoginItem::writeUserEntry(const char* fileName,
                                                   const std::string& text) const {
  // The temporary name does not end in ".desktop", so no desktop reads it half-written. The
  // failure names the file and the step, without a prefix: the switch's notice shows it.
  return replaceFileAtomically(userEntryPath(fileName), text, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH,
                               "");
}

}  // namespace mistvale
