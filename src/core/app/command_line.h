#pragma once

#include <span>
#include <string>
#include <string_view>

namespace mistvale {

// What a launch was asked for on its command line.
struct CommandLine {
  enum class Action {
    // Start (or reach the running instance); the arguments go on to the toolkit.
    run,
    // Print kUsage on standard output and end with status 0.
    help,
    // Print versionText() on standard output and end with status 0.
    version,
    // Print `error` and kUsageHint on standard error and end with kUsageErrorStatus.
    usageError,
  };
  Action action = Action::run;
  std::string error;
};

// Reads the arguments after the program's name. The program's own options are --help (-h)
// and --version; of the toolkit's options only those the manual page lists pass (-style
// STYLE, -style=STYLE, -reverse). Anything else is a usage error, found before anything starts.
[[nodiscard]] CommandLine parseCommandLine(std::span<const std::string_view> arguments);

// "mistvale <version>", the version being the package's.
[[nodiscard]] std::string versionText();

inline constexpr std::string_view kUsage =
    "Usage: mistvale [-style STYLE] [-reverse]\n"
    "       mistvale --help | --version\n"
    "\n"
    "Draws an animated winter scene over the X11 desktop; the snowflake in the tray opens\n"
    "its settings. Started again while it runs, it asks the running copy to open that\n"
    "popover and exits.\n"
    "\n"
    "Options:\n"
    "  -h, --help       show this help and exit\n"
    "      --version    show the version and exit\n"
    "  -style STYLE     the widget style of the popover (also -style=STYLE)\n"
    "  -reverse         lay the popover out from right to left\n";
inline constexpr std::string_view kUsageHint = "Try 'mistvale --help' for more information.";
// The exit status of a command line that cannot be used, as other command-line programs give.
inline constexpr int kUsageErrorStatus = 2;

}  // namespace mistvale
