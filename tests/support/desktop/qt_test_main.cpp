#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qt_test_application.h"

// In a sanitizer build: the stack of the calling thread, printed to standard error.
extern "C" [[gnu::weak]] void __sanitizer_print_stack_trace();

namespace {

// A test still running this long is stuck (CTest ends it at 300 s without a word of where):
// the watchdog names it and prints where the main thread waits before ending the program.
constexpr unsigned kWatchdogSeconds = 270;
char stuckTest[512] = "(between tests)";

void writeText(const char* text) {
  const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

void onWatchdog(int) {
  writeText("test watchdog: ");
  writeText(stuckTest);
  writeText(" is still running; where the main thread is:\n");
  if (__sanitizer_print_stack_trace != nullptr) __sanitizer_print_stack_trace();
  std::abort();
}

// Arms the watchdog afresh for every test and keeps the test's name where the handler reads it.
class Watchdog final : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& info) override {
    std::snprintf(stuckTest, sizeof stuckTest, "%s.%s", info.test_suite_name(), info.name());
    ::alarm(kWatchdogSeconds);
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    ::alarm(0);
    std::snprintf(stuckTest, sizeof stuckTest, "%s", "(between tests)");
  }
};

}  // namespace

// The desktop tests' own main: Qt's application object must be destroyed before the process
// exits, after the last test, which gtest_main cannot arrange.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::signal(SIGALRM, onWatchdog);
  ::testing::UnitTest::GetInstance()->listeners().Append(new Watchdog);
  const int result = RUN_ALL_TESTS();
  mistvale::testing::destroyApplication();
  return result;
}
