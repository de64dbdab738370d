#include "platform/overlay/linux_running_application_source.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

#include "core/base/log.h"
#include "core/base/path_list.h"
#include "core/login/desktop_entry.h"
#include "core/login/desktop_entry_exec.h"

namespace mistvale {
namespace {

namespace fs = std::filesystem;

bool isProcessDirectoryName(const std::string& name) {
  return !name.empty() &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What /proc/<pid>/exe names, without the marker the kernel appends when the file was replaced
// or removed after the process started (the process still runs that build).
fs::path runningExecutable(const fs::path& link) {
  std::error_code error;
  std::string target = fs::read_symlink(link, error).string();
  if (error) return {};
  constexpr std::string_view kDeleted = " (deleted)";
  if (target.size() > kDeleted.size() &&
      target.compare(target.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
    target.resize(target.size() - kDeleted.size());
  }
  return target;
}

}  // namespace

LinuxRunningApplicationSource::Locations LinuxRunningApplicationSource::systemLocations() {
  Locations locations;
  if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome != nullptr && *dataHome) {
    locations.dataDirectories.emplace_back(dataHome);
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home) {
    locations.dataDirectories.push_back(fs::path(home) / ".local/share");
  }
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  std::vector<fs::path> shared = splitPathList(dataDirs);
  if (shared.empty()) shared = {"/usr/local/share", "/usr/share"};
  locations.dataDirectories.insert(locations.dataDirectories.end(), shared.begin(), shared.end());
  locations.executableSearchPath = splitPathList(std::getenv("PATH"));
  return locations;
}

LinuxRunningApplicationSource::LinuxRunningApplicationSource()
    : LinuxRunningApplicationSource(systemLocations()) {}

LinuxRunningApplicationSource::LinuxRunningApplicationSource(Locations locations)
    : locations_(std::move(locations)) {
  std::error_code error;
  fs::path own = fs::canonical(locations_.ownExecutable, error);
  if (!error) ownExecutable_ = std::move(own);
  ownApplicationID_ = findOwnApplicationID();
}

std::int32_t LinuxRunningApplicationSource::ownProcessID() const {
  return static_cast<std::int32_t>(getpid());
}

std::optional<fs::path> LinuxRunningApplicationSource::programOfEntry(
    const fs::path& desktopFile) const {
  // The one reader of desktop entries: it never waits on a file that is not a regular one, and
  // reads Exec as the launchers do (the last one given, its escapes and quoting resolved).
  const Result<DesktopEntry> entry = DesktopEntry::read(desktopFile);
  if (!entry) {
    if (isDebugLoggingEnabled()) {
      logDebug("LinuxRunningApplicationSource: " + entry.error().message);
    }
    return std::nullopt;
  }
  const std::optional<std::string> exec = entry->string("Exec");
  const std::optional<std::string> program = exec ? execProgram(*exec) : std::nullopt;
  if (!program) return std::nullopt;

  std::error_code error;
  if (program->find('/') != std::string::npos) {
    fs::path resolved = fs::canonical(*program, error);
    if (error) return std::nullopt;
    return resolved;
  }
  for (const fs::path& directory : locations_.executableSearchPath) {
    fs::path resolved = fs::canonical(directory / *program, error);
    if (!error && fs::is_regular_file(resolved, error)) return resolved;
  }
  return std::nullopt;
}

std::optional<fs::path> LinuxRunningApplicationSource::executableOf(
    std::string_view applicationID) const {
  // An id names a file; one that could leave the applications folder names none.
  if (applicationID.empty() || applicationID.find('/') != std::string_view::npos ||
      applicationID == "." || applicationID == "..") {
    return std::nullopt;
  }
  const std::string fileName = std::string(applicationID) + ".desktop";
  std::error_code error;
  for (const fs::path& directory : locations_.dataDirectories) {
    const fs::path candidate = directory / "applications" / fileName;
    // The first installed entry of an id hides the others, even when its program is missing.
    if (fs::exists(candidate, error)) return programOfEntry(candidate);
  }
  return std::nullopt;
}

std::optional<std::string> LinuxRunningApplicationSource::findOwnApplicationID() const {
  if (!ownExecutable_) return std::nullopt;
  for (const fs::path& directory : locations_.dataDirectories) {
    std::error_code error;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(directory / "applications", error), end; !error && it != end;
         it.increment(error)) {
      if (it->path().extension() == ".desktop") entries.push_back(it->path());
    }
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) {
      const std::string id = entry.stem().string();
      // Only the entry that wins for its id (the first directory that has it) counts.
      if (executableOf(id) == ownExecutable_) return id;
    }
  }
  return std::nullopt;
}

std::vector<std::int32_t> LinuxRunningApplicationSource::processIDs(
    std::string_view applicationID) const {
  std::vector<std::int32_t> pids;
  const std::optional<fs::path> executable = executableOf(applicationID);
  if (!executable) return pids;
  std::error_code error;
  for (fs::directory_iterator it(locations_.procRoot, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!isProcessDirectoryName(name) || name.size() > 9) continue;
    if (runningExecutable(it->path() / "exe") != *executable) continue;
    std::int32_t pid = 0;
    std::from_chars(name.data(), name.data() + name.size(), pid);
    pids.push_back(pid);
  }
  std::sort(pids.begin(), pids.end());
  return pids;
}

}  // namespace mistvale
