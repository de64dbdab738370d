// Starts the application short of a resource: too few file descriptors, threads or address
// space, an X server at its client limit, a start stuck on a stopped X server. Each start ends
// with one line that says why and a status, never a hang or an abort. Each case gets an X
// server, runtime, configuration and home folders of its own.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "private_x_server.h"
#include "shell_process.h"

// Clang names AddressSanitizer as a feature, GCC with a macro.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MISTVALE_ADDRESS_SANITIZER 1
#endif
#endif

namespace mistvale {
namespace {

namespace fs = std::filesystem;
using testing::ShellProcess;

constexpr uid_t kNobody = 65534;

// Folders of one start's own, in a temporary folder that `owner` owns.
class StartFolders {
public:
  explicit StartFolders(uid_t owner = ::geteuid()) {
    std::string pattern = (fs::temp_directory_path() / "mistvale-limits-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    for (const char* name : {"runtime", "config", "home"}) {
      fs::create_directories(root_ / name);
      fs::permissions(root_ / name, fs::perms::owner_all);
      if (owner != ::geteuid()) (void)::chown((root_ / name).c_str(), owner, owner);
    }
    // The user the start runs as goes through it to its folders.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::others_exec);
  }
  ~StartFolders() {
    std::error_code error;
    fs::remove_all(root_, error);
  }
  StartFolders(const StartFolders&) = delete;
  StartFolders& operator=(const StartFolders&) = delete;

  // A script that starts the application after `shellLines` (run by bash) set its limits.
  [[nodiscard]] std::string starter(const std::string& shellLines) const {
    const fs::path script = root_ / "start.sh";
    std::ofstream(script) << "#!/bin/bash\n" << shellLines << "\nexec \"$MISTVALE_PROGRAM\"\n";
    fs::permissions(script, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    return script.string();
  }

  [[nodiscard]] std::map<std::string, std::string> environment(
      const std::string& displayName) const {
    return {{"DISPLAY", displayName},
            {"XDG_RUNTIME_DIR", (root_ / "runtime").string()},
            {"XDG_CONFIG_HOME", (root_ / "config").string()},
            {"HOME", (root_ / "home").string()},
            {"MISTVALE_PROGRAM", MISTVALE_APP_PATH},
            {"LANG", "C.UTF-8"}};
  }

private:
  fs::path root_;
};

// Whether the run ended by itself with `status`, its output holding `line` once and nothing
// that tells of an abort or an uncaught exception.
void expectEndedWith(ShellProcess& app, int status, const std::string& line) {
  const auto ended = app.waitForExit(120);
  ASSERT_TRUE(ended.has_value()) << "still running:\n" << app.output();
  ASSERT_TRUE(WIFEXITED(*ended)) << "status " << *ended << "\n" << app.output();
  EXPECT_EQ(WEXITSTATUS(*ended), status) << app.output();
  EXPECT_EQ(app.countLines(line), 1u) << app.output();
  for (const char* crash : {"Aborted", "terminate called", "ERROR: AddressSanitizer", "assertion"})
    EXPECT_EQ(app.countLines(crash), 0u) << crash << "\n" << app.output();
}

struct LimitCase {
  const char* name;
  // The shell lines that set the limit, run as the user the start runs as.
  const char* limit;
  // Whether the start runs as nobody: root is not bound by the process limit.
  bool asNobody;
  const char* line;
};

TEST(StartUpLimits, AStartShortOfAResourceEndsWithOneLineAndStatusOne) {
  const LimitCase cases[] = {
      {"8 file descriptors", "ulimit -n 8", false, "too few file descriptors"},
      {"10 file descriptors", "ulimit -n 10", false, "too few file descriptors"},
      {"20 file descriptors", "ulimit -n 20", false, "too few file descriptors"},
      {"8 processes", "ulimit -u 8", true, "cannot start threads"},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::PrivateXServer server;
    ASSERT_TRUE(server.running());
    const bool dropping = c.asNobody && ::geteuid() == 0;
    const StartFolders folders(dropping ? kNobody : ::geteuid());
    const std::string limit =
        dropping ? std::string("exec setpriv --reuid=65534 --regid=65534 --clear-groups bash -c '") +
                       c.limit + " && exec \"$MISTVALE_PROGRAM\"'"
                 : c.limit;
    ShellProcess app(folders.starter(limit), folders.environment(server.displayName()));
    expectEndedWith(app, 1, c.line);
  }
}

// AddressSanitizer reserves terabytes of address space as it starts, which no limit allows.
TEST(StartUpLimits, TooLittleAddressSpaceEndsWithOneLineAndStatusOne) {
#if defined(__SANITIZE_ADDRESS__) || defined(MISTVALE_ADDRESS_SANITIZER)
  GTEST_SKIP() << "AddressSanitizer's build cannot start under an address-space limit";
#endif
  testing::PrivateXServer server;
  ASSERT_TRUE(server.running());
  const StartFolders folders;
  ShellProcess app(folders.starter("ulimit -v 524288"), folders.environment(server.displayName()));
  expectEndedWith(app, 1, "too little address space");
}

// Whether process `pid` catches `signalNumber` (SigCgt in /proc), waiting up to 60 s for it.
bool waitUntilHandled(pid_t pid, int signalNumber) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (!line.starts_with("SigCgt:")) continue;
      const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
      if ((caught >> (signalNumber - 1) & 1) != 0) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A start stuck before its event loop (here on an X server that answers nothing) still ends
// on SIGTERM, after a grace period, with one line and the signal's status.
TEST(StartUpLimits, ASignalEndsAStartThatIsStuck) {
  testing::PrivateXServer server;
  ASSERT_TRUE(server.running());
  const StartFolders folders;
  std::optional<testing::StoppedProcess> stopped(std::in_place, server.pid());
  ASSERT_EQ(stopped->state(), 'T');
  ShellProcess app(folders.starter(""), folders.environment(server.displayName()));
  // Once the application handles the signal (its first step), and a moment to reach the server
  // and wait on it: a signal that comes earlier in the start is handled the same.
  ASSERT_TRUE(waitUntilHandled(app.pid(), SIGTERM)) << app.output();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  app.sendSignal(SIGTERM);
  const auto ended = app.waitForExit(60);
  stopped.reset();
  ASSERT_TRUE(ended.has_value()) << "still running:\n" << app.output();
  ASSERT_TRUE(WIFEXITED(*ended)) << "status " << *ended << "\n" << app.output();
  EXPECT_EQ(WEXITSTATUS(*ended), 128 + SIGTERM) << app.output();
  EXPECT_EQ(app.countLines("did not finish after a signal"), 1u) << app.output();
}

// With the X server two clients short of its limit the application gets the connections its
// launch needs and none of its readers': each reader asks again on the retry schedule (libxcb
// writes the server's refusal at each attempt), and once slots are free it connects and runs on.
TEST(StartUpLimits, AFullXServerIsAskedAgainOnScheduleAndJoinedOnceThereIsRoom) {
  testing::PrivateXServer server(testing::XServerOptions{.maxClients = 64});
  ASSERT_TRUE(server.running());
  std::vector<xcb_connection_t*> occupants;
  for (;;) {
    xcb_connection_t* connection = xcb_connect(server.displayName().c_str(), nullptr);
    if (xcb_connection_has_error(connection) != 0) {
      xcb_disconnect(connection);
      break;
    }
    occupants.push_back(connection);
    ASSERT_LT(occupants.size(), 64u);
  }
  // The slots the launch itself needs: the one that holds the instance's selection and the
  // toolkit's.
  for (int i = 0; i < 2; ++i) {
    xcb_disconnect(occupants.back());
    occupants.pop_back();
  }

  const StartFolders folders;
  auto environment = folders.environment(server.displayName());
  environment["MISTVALE_DEBUG"] = "1";
  const auto started = std::chrono::steady_clock::now();
  ShellProcess app(folders.starter(""), environment);
  ASSERT_TRUE(app.waitForLine("MistvaleAppDelegate: launched")) << app.output();
  (void)app.waitForLine("never written", 6);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Each connection's first attempt (a handful), then one attempt per retry: 0.5, 1.5, 3.5,
  // 7.5 s … after the first failure, every 4 s from then on. The readers poll several times a
  // second; without the schedule each poll was refused.
  const std::size_t refusals = app.countLines("Maximum number of clients reached");
  EXPECT_GE(refusals, 1u) << app.output();
  EXPECT_LE(static_cast<double>(refusals), 12 + seconds / 4) << "in " << seconds << " s\n"
                                                             << app.output();
  EXPECT_EQ(app.countLines("CompositorWatcher: cannot connect"), 1u) << app.output();

  for (xcb_connection_t* connection : occupants)
    xcb_disconnect(connection);
  EXPECT_TRUE(app.waitForLine("connected to the X server again", 30)) << app.output();
  app.sendSignal(SIGTERM);
  const auto ended = app.waitForExit(60);
  ASSERT_TRUE(ended.has_value()) << app.output();
  EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << app.output();
}

}  // namespace
}  // namespace mistvale
