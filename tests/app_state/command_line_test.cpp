// The command line a launch is given: what it asks for, and which mistakes stop it.

#include "core/app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace mistvale {
namespace {

using Action = CommandLine::Action;

// One row is one call of parseCommandLine. The loop below passes the arguments, compares the
// action, then treats the error text by action, so a new rule of the parser needs a row here and
// no new test code.
struct ParseCase {
  const char* name;
  std::vector<std::string_view> arguments;
  Action action;
  // For a usage error: what its message holds.
  const char* error = "";
};

// The mixed rows pin which option wins. "--version" before "--help" still gives help, so the first
// valid option does not decide. "--snow" before "--help" gives a usage error, so a mistake is not
// forgiven by a later request for help.
const ParseCase kParseCases[] = {
    {"no arguments", {}, Action::run},
    {"the toolkit's options", {"-style", "Fusion", "-reverse", "-style=Windows"}, Action::run},
    {"--help", {"--help"}, Action::help},
    {"-h", {"-h"}, Action::help},
    {"help after other options", {"-reverse", "--version", "--help"}, Action::help},
    {"help after a mistake", {"--snow", "--help"}, Action::usageError, "'--snow'"},
    {"--version", {"--version"}, Action::version},
    {"an unknown long option", {"--snowstorm"}, Action::usageError, "unknown option '--snowstorm'"},
    {"an unknown short option", {"-x"}, Action::usageError, "unknown option '-x'"},
    {"a toolkit option not listed", {"-platform", "xcb"}, Action::usageError, "'-platform'"},
    {"an argument", {"snow"}, Action::usageError, "unexpected argument 'snow'"},
    {"a style without its name", {"-style"}, Action::usageError, "needs a style name"},
    {"an empty style", {"-style="}, Action::usageError, "unknown option '-style='"},
};

TEST(CommandLine, EachLineAsksForOneThing) {
  for (const auto& c : kParseCases) {
    SCOPED_TRACE(c.name);
    const CommandLine line = parseCommandLine(c.arguments);
    EXPECT_EQ(line.action, c.action);
    if (c.action == Action::usageError) {
      // The message is matched by a part of it, so a row can name just the quoted option and leave
      // the wording around it free.
      EXPECT_NE(line.error.find(c.error), std::string::npos) << line.error;
    } else {
      EXPECT_EQ(line.error, "");
    }
  }
}

TEST(CommandLine, TheUsageListsEveryOptionThatIsReadAndTheVersionIsThePackages) {
  for (const char* option : {"--help", "-h", "--version", "-style", "-reverse"})
    EXPECT_NE(kUsage.find(option), std::string_view::npos) << option;
  // The macro must expand to something a std::string can append, such as a string literal.
  EXPECT_EQ(versionText(), std::string("mistvale ") + MISTVALE_EXPECTED_VERSION);
}

}  // namespace
}  // namespace mistvale
