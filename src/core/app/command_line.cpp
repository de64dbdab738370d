/*
 * Sorts a launch's arguments into one action in a single pass from left to right; a return inside
 * the loop ends the scan, so the first help request or usage error met decides.
 */
#include "core/app/command_line.h"

namespace mistvale {

CommandLine parseCommandLine(std::span<const std::string_view> arguments) {
  CommandLine line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      // Help wins over whatever else is given, as it does for most programs.
      return {.action = CommandLine::Action::help, .error = {}};
    }
    // The scan goes on after this, so "--version --help" still gives help and "--version extra" a
    // usage error.
    if (argument == "--version") {
      line.action = CommandLine::Action::version;
    } else if (argument == "-reverse") {
      continue;
    } else if (argument == "-style") {
      if (i + 1 == arguments.size()) {
        return {.action = CommandLine::Action::usageError,
                .error = "option '-style' needs a style name"};
      }
      // The style name is skipped unread: in "-style --help" the second word is the style, not a
      // help request.
      ++i;
    } else if (argument.starts_with("-style=") && argument.size() > 7) {
      continue;
    } else if (argument.starts_with('-')) {
      return {.action = CommandLine::Action::usageError,
              .error = "unknown option '" + std::string(argument) + "'"};
    } else {
      return {.action = CommandLine::Action::usageError,
              .error = "unexpected argument '" + std::string(argument) + "'"};
    }
  }
  return line;
}

std::string versionText() {
  return std::string("mistvale ") + MISTVALE_VERSION;
}

}  // namespace mistvale
