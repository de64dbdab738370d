// Runs the application itself, each test on an X display of its own (one display runs one
// instance), with its own configuration and runtime folders.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <vector>

#include "foreign_user.h"
#include "private_x_server.h"
#include "shell_process.h"

namespace mistvale {
namespace {

namespace fs = std::filesystem;
using testing::ShellProcess;

// Tests wait for this log line before they signal a launch or start the next one, and
// runningInstances uses it to tell the instance from the launches that handed over. It must match
// the program's text, or the waits for it fail.
constexpr const char* kLaunched = "MistvaleAppDelegate: launched";
// Counted rather than waited for: 1 in the process that became the instance, 0 in a launch that
// handed over or failed.
constexpr const char* kOverlaysStarted = "OverlayWindowController::start(): overlays started";

class ShellTest : public ::testing::Test {
protected:
  // The DISPLAY check comes before anything is created. GoogleTest runs TearDown after a skip too,
  // and then finds root_ still empty.
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
      GTEST_SKIP() << "DISPLAY is not set: the shell tests need an X server "
                      "(scripts/test.sh starts one)";
    }
    // mkdtemp overwrites the trailing X's in place, so it gets a writable string and not a
    // literal.
    std::string pattern = (fs::temp_directory_path() / "mistvale-shell-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    fs::create_directories(root_ / "runtime");
    // Mode 0700, which the XDG base directory specification asks of a runtime folder.
    fs::permissions(root_ / "runtime", fs::perms::owner_all);
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "home");
    // One display runs one instance: each test's launches get a display of their own.
    display_.emplace();
    // A fatal failure in SetUp keeps the test body from running, so the bodies can use display_
    // without checking it.
    ASSERT_TRUE(display_->running());
  }
  void TearDown() override {
    // With an error_code, a file that cannot be removed does not throw out of TearDown. The
    // launches are locals of the test body, so they are gone before their folders are.
    std::error_code error;
    if (!root_.empty()) fs::remove_all(root_, error);
  }

  // Reads display_, so it needs a SetUp that got to its end. Each call builds a new map, which a
  // test can change without touching its other launches.
  std::map<std::string, std::string> environment() const {
    return {{"DISPLAY", display_->displayName()},
            {"XDG_RUNTIME_DIR", (root_ / "runtime").string()},
            {"XDG_CONFIG_HOME", (root_ / "config").string()},
            {"HOME", (root_ / "home").string()},
            {"MISTVALE_DEBUG", "1"},
            {"LANG", "C.UTF-8"}};
  }
  // Two calls in one test give the same display and folders, so the second launch competes with
  // the first for being the instance.
  std::unique_ptr<ShellProcess> launch() const {
    return std::make_unique<ShellProcess>(MISTVALE_APP_PATH, environment());
  }
  // SetUp makes only "config"; a test that plants a settings file has to create the "mistvale"
  // folder in it first.
  fs::path settingsFile() const { return root_ / "config" / "mistvale" / "user-defaults.json"; }

  fs::path root_;
  // Optional because the server may start only after the DISPLAY check in SetUp. As a member it
  // outlives the launches of the test body.
  std::optional<testing::PrivateXServer> display_;
};

// The three launches share one display and follow each other, which works because each has exited
// before the next begins.
TEST_F(ShellTest, EachSignalEndsTheAppWithStatusZeroAndShutsDownInOrder) {
  for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    auto app = launch();
    // A signal sent earlier could arrive before the program handles it; the default action would
    // then kill the process, and WIFEXITED below would be false.
    ASSERT_TRUE(app->waitForLine(kLaunched)) << app->output();
    app->sendSignal(signalNumber);
    const auto status = app->waitForExit();
    ASSERT_TRUE(status.has_value()) << app->output();
    // WEXITSTATUS has a meaning only for a process that exited by itself, so this check is fatal
    // and comes first.
    ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status << "\n" << app->output();
    EXPECT_EQ(WEXITSTATUS(*status), 0) << app->output();

    // The order of this array is the order the log must show. On Linux the first line reads
    // "terminating on signal 15" for SIGTERM.
    const std::string steps[] = {
        "terminating on signal " + std::to_string(signalNumber),
        "AppState::shutdown(): begins",
        "AppState::shutdown(): window tracker stopped",
        "AppState::shutdown(): power monitor stopped",
        "OverlayWindowController::shutdown(): overlays removed",
        "AppState::shutdown(): done",
        "main(): event loop ended",
    };
    // Empty for the first step, which has nothing before it. Afterwards each index must be greater
    // than the last: 40, 41, 45 passes, while 40, 39 fails at the second step.
    std::optional<std::size_t> previous;
    for (const auto& step : steps) {
      const auto index = app->indexOf(step);
      ASSERT_TRUE(index.has_value()) << step << "\n" << app->output();
      if (previous) {
        EXPECT_GT(*index, *previous) << step << "\n" << app->output();
      }
      previous = index;
      // The order check looks at one index per step and could miss a shutdown that ran twice; the
      // count catches that.
      EXPECT_EQ(app->countLines(step), 1u) << step << "\n" << app->output();
    }
  }
}

TEST_F(ShellTest, SecondLaunchOpensTheRunningPopoverAndStartsNoOverlays) {
  auto first = launch();
  // The first launch has to be up before the second starts, otherwise either of them could become
  // the instance.
  ASSERT_TRUE(first->waitForLine(kLaunched)) << first->output();

  auto second = launch();
  // The second launch must end by itself, with no signal. Its lines are counted after that, when
  // it can log nothing more.
  const auto secondStatus = second->waitForExit();
  ASSERT_TRUE(secondStatus.has_value()) << second->output();
  ASSERT_TRUE(WIFEXITED(*secondStatus)) << second->output();
  EXPECT_EQ(WEXITSTATUS(*secondStatus), 0) << second->output();
  EXPECT_EQ(second->countLines(kOverlaysStarted), 0u) << second->output();
  EXPECT_EQ(second->countLines("already running"), 1u) << second->output();

  // The popover opens in the first process, independently of when the second one exits, so this
  // waits for the line instead of counting it at once.
  EXPECT_TRUE(first->waitForLine("MistvaleAppDelegate: popover opened")) << first->output();
  first->sendSignal(SIGTERM);
  const auto firstStatus = first->waitForExit();
  ASSERT_TRUE(firstStatus.has_value()) << first->output();
  EXPECT_TRUE(WIFEXITED(*firstStatus) && WEXITSTATUS(*firstStatus) == 0) << first->output();
  // Counted over the whole life of the first process, so it also shows that opening the popover
  // did not start the overlays again.
  EXPECT_EQ(first->countLines(kOverlaysStarted), 1u) << first->output();
}

TEST_F(ShellTest, EachDisplayOfOneUserGetsAnInstanceOfItsOwn) {
  // The same user, the same runtime folder, another X display: another desktop, which needs
  // its own snow.
  testing::PrivateXServer otherDisplay;
  ASSERT_TRUE(otherDisplay.running());
  auto first = launch();
  ASSERT_TRUE(first->waitForLine(kLaunched)) << first->output();

  // Changes DISPLAY alone. The runtime and configuration folders stay shared with the first
  // launch, so nothing but the display can keep the two instances apart.
  auto onOtherDisplay = [&] {
    auto env = environment();
    env["DISPLAY"] = otherDisplay.displayName();
    return std::make_unique<ShellProcess>(MISTVALE_APP_PATH, env);
  };
  auto second = onOtherDisplay();
  ASSERT_TRUE(second->waitForLine(kLaunched)) << second->output();
  EXPECT_EQ(second->countLines("already running"), 0u) << second->output();

  // A launch on a display that has its instance still opens that instance's popover, also on
  // another screen of the same display.
  auto env = environment();
  // For a display ":5" this is ":5.0", screen 0 of the same server. A guard that compared the
  // names as plain text would take it for another desktop and start a third instance.
  env["DISPLAY"] = otherDisplay.displayName() + ".0";
  ShellProcess third(MISTVALE_APP_PATH, env);
  const auto thirdStatus = third.waitForExit();
  ASSERT_TRUE(thirdStatus.has_value()) << third.output();
  EXPECT_EQ(third.countLines("already running"), 1u) << third.output();
  EXPECT_TRUE(second->waitForLine("MistvaleAppDelegate: popover opened")) << second->output();
  // Looked at after the second instance has opened its popover: the request went to the instance
  // of the named display and not to the one that merely shares the runtime folder.
  EXPECT_EQ(first->countLines("MistvaleAppDelegate: popover opened"), 0u) << first->output();

  // The unique_ptrs keep ownership; the loop borrows both pointers to end each instance in the
  // same way.
  for (auto* app : {first.get(), second.get()}) {
    app->sendSignal(SIGTERM);
    const auto status = app->waitForExit();
    ASSERT_TRUE(status.has_value()) << app->output();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << app->output();
  }
}

TEST_F(ShellTest, InstanceThatDiedLeavesNoSocketInTheWayOfTheNext) {
  {
    auto crashed = launch();
    ASSERT_TRUE(crashed->waitForLine(kLaunched)) << crashed->output();
    // SIGKILL cannot be handled, so no shutdown code runs and whatever the instance put on disk
    // for its socket stays there.
    crashed->sendSignal(SIGKILL);
    // Checks only that it ended, since a killed process has no exit status. Without the wait, the
    // next launch could meet an instance that is still alive.
    ASSERT_TRUE(crashed->waitForExit().has_value());
  }
  auto next = launch();
  ASSERT_TRUE(next->waitForLine(kLaunched)) << next->output();
  // Started overlays show that this launch became the instance instead of handing over to the dead
  // one.
  EXPECT_EQ(next->countLines(kOverlaysStarted), 1u) << next->output();
  next->sendSignal(SIGTERM);
  const auto status = next->waitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << next->output();
}

// --- one instance per desktop -----------------------------------------------------------------

// Folders of a test's own on an X server of its own, with a shared temporary folder (TMPDIR)
// that another user can write, as /tmp is.
class SingleInstanceShellTest : public ::testing::Test {
protected:
  // Starts no X server, unlike the fixture above: each test makes its own, because the display
  // number is part of what it sets up.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "mistvale-instance-XXXXXX").string();
    // mkdtemp creates the folder with mode 0700, which would keep another user out. The
    // permissions set below make it 0711: others can pass through to a path they know, but cannot
    // list the folder.
    root_ = ::mkdtemp(pattern.data());
    // The other user reaches the shared temporary folder below.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  }
  void TearDown() override {
    std::error_code error;
    if (!root_.empty()) fs::remove_all(root_, error);
  }

  // A fresh set of folders for one round; returns its environment.
  std::map<std::string, std::string> freshEnvironment(const std::string& round,
                                                      const std::string& display) {
    // Rounds with different names share no state under root_. The display is the caller's, so
    // several rounds can use one server in turn.
    const fs::path base = root_ / round;
    for (const char* name : {"runtime", "config", "home", "tmp"})
      fs::create_directories(base / name);
    // 0711 again, since every folder on the way to "tmp" has to let the other user through.
    fs::permissions(base, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(base / "runtime", fs::perms::owner_all);
    // Mode 1777. Any user can create entries here, but the sticky bit keeps users from removing or
    // renaming those of others.
    fs::permissions(base / "tmp", fs::perms::all | fs::perms::sticky_bit);
    // The XDG specification treats an empty variable as unset, so the cache and data folders fall
    // back to places under HOME, which lies within this round's folders.
    return {{"XDG_RUNTIME_DIR", (base / "runtime").string()},
            {"XDG_CONFIG_HOME", (base / "config").string()},
            {"XDG_CACHE_HOME", ""},
            {"XDG_DATA_HOME", ""},
            {"HOME", (base / "home").string()},
            {"TMPDIR", (base / "tmp").string()},
            {"DISPLAY", display},
            {"MISTVALE_DEBUG", "1"},
            {"LANG", "C.UTF-8"}};
  }

  fs::path root_;
};

// The display number of a ":N" display name, as the socket's name holds it.
std::string displayNumber(const std::string& display) {
  // Expects the colon first and no screen part: ":12" gives "12", but ":12.0" would give "12.0".
  return display.substr(1);
}

// Gives a path (not what a link names) to the other user, as if that user had made it.
void giveToOtherUser(const fs::path& path) {
  // lchown changes a link itself, where chown would change the folder it points to. A fatal
  // failure returns from this helper alone; the caller goes on, with the test marked as failed.
  ASSERT_EQ(::lchown(path.c_str(), testing::kOtherUser, testing::kOtherUser), 0) << path;
}

// What the other user plants before the first launch, in the shared temporary folder or the
// runtime folder: listening sockets, files and links where the instance's socket would go.
struct PlantCase {
  const char* name;
  // Each value picks a branch of the switch in the test, which builds that obstacle before the
  // first launch.
  enum class Plant {
    listenerInTheSquattedTemporaryFolder,
    fileAtTheSocketPathInTheSquattedTemporaryFolder,
    linkInPlaceOfTheTemporaryFolder,
    fileInPlaceOfTheTemporaryFolder,
    listenerInARuntimeFolderOfTheOtherUser,
  } plant;
};

// The position in this table is the test's parameter, so entries can be added without touching the
// instantiation below.
constexpr PlantCase kPlantCases[] = {
    {"a listener in the squatted temporary folder",
     PlantCase::Plant::listenerInTheSquattedTemporaryFolder},
    {"a file at the socket path in the squatted temporary folder",
     PlantCase::Plant::fileAtTheSocketPathInTheSquattedTemporaryFolder},
    {"a link in place of the temporary folder", PlantCase::Plant::linkInPlaceOfTheTemporaryFolder},
    {"a file in place of the temporary folder", PlantCase::Plant::fileInPlaceOfTheTemporaryFolder},
    {"a listener in a runtime folder of the other user",
     PlantCase::Plant::listenerInARuntimeFolderOfTheOtherUser},
};

// One case of kPlantCases per test, so that each launches the program only twice.
class PlantedByAnotherUserShellTest : public SingleInstanceShellTest,
                                      public ::testing::WithParamInterface<int> {};

// The plants must neither stop the first launch nor keep the second from finding it, and no
// planted listener may hear from either of them.
TEST_P(PlantedByAnotherUserShellTest, NeitherAnswerNorOpenTheGuard) {
  // Handing files to another user with lchown takes root rights, so the test is skipped for an
  // ordinary user.
  if (::geteuid() != 0) {
    GTEST_SKIP() << "planting sockets and files as another user needs root";
  }
  using Plant = PlantCase::Plant;
  // The parameter is an index; it also names the folders of the case, "plant-0" to "plant-4".
  const PlantCase& c = kPlantCases[GetParam()];
  const int round = GetParam();
  {
    SCOPED_TRACE(c.name);
    testing::PrivateXServer server;
    ASSERT_TRUE(server.running());
    auto environment = freshEnvironment("plant-" + std::to_string(round), server.displayName());
    const fs::path tmp = environment["TMPDIR"];
    const std::string number = displayNumber(server.displayName());
    // For display ":7" this is "mistvale-7.socket". The plants have to carry the exact name the
    // program would use, or they would not be in its way.
    const std::string socketName = "mistvale-" + number + ".socket";
    // The user's folder inside the shared one, named by user id: "mistvale-0" when the tests run
    // as user 0.
    const fs::path ownFolder = tmp / ("mistvale-" + std::to_string(::getuid()));
    // Without a runtime folder the program turns to the temporary folder, where most of the plants
    // lie. The last case sets the variable again.
    environment["XDG_RUNTIME_DIR"] = "";

    // Holds the listeners open across both launches, so that a connection at any point up to the
    // check at the end is counted.
    std::vector<std::unique_ptr<testing::ForeignListener>> listeners;
    // The assertion inside returns from the lambda, not from the test.
    const auto plantListener = [&](const fs::path& path) {
      listeners.push_back(
          std::make_unique<testing::ForeignListener>(path, testing::ForeignListener::Bind::asUser));
      ASSERT_TRUE(listeners.back()->ready()) << path;
    };
    // The temporary stream closes at the end of its statement, so the file is complete before it
    // changes hands.
    const auto plantFile = [&](const fs::path& path) {
      std::ofstream(path) << "planted";
      giveToOtherUser(path);
    };
    // Where the socket went before it had a folder of its own.
    plantListener(tmp / ("mistvale-" + std::to_string(::getuid()) + "-" + number + ".socket"));
    // A folder that belongs to the other user: the target of the link in one case and the runtime
    // folder in another.
    const fs::path theirs = tmp / "theirs";
    fs::create_directories(theirs);
    fs::permissions(theirs, fs::perms::all);
    giveToOtherUser(theirs);
    switch (c.plant) {
      case Plant::listenerInTheSquattedTemporaryFolder:
      // Both cases need the user's own folder name taken by the other user; they differ in what
      // sits at the socket path.
      case Plant::fileAtTheSocketPathInTheSquattedTemporaryFolder:
        fs::create_directories(ownFolder);
        fs::permissions(ownFolder, fs::perms::all);
        giveToOtherUser(ownFolder);
        if (c.plant == Plant::listenerInTheSquattedTemporaryFolder) {
          plantListener(ownFolder / socketName);
        } else {
          plantFile(ownFolder / socketName);
        }
        // A guard that worked in this folder in spite of its owner would also meet a lock file of
        // the other user.
        plantFile(ownFolder / (socketName + ".lock"));
        break;
      case Plant::linkInPlaceOfTheTemporaryFolder:
        // Through the link, the usual socket path leads to the listener in "theirs". A program
        // that followed it without looking would connect there.
        fs::create_directory_symlink(theirs, ownFolder);
        giveToOtherUser(ownFolder);
        plantListener(theirs / socketName);
        break;
      // No folder can be made or entered under this name. The listener at the earlier socket path
      // is the one that watches in this case.
      case Plant::fileInPlaceOfTheTemporaryFolder: plantFile(ownFolder); break;
      case Plant::listenerInARuntimeFolderOfTheOtherUser:
        // Mode 0700 is what a proper runtime folder has, so its owner is the only thing that gives
        // this one away.
        fs::permissions(theirs, fs::perms::owner_all);
        environment["XDG_RUNTIME_DIR"] = theirs.string();
        plantListener(theirs / socketName);
        break;
    }

    ShellProcess first(MISTVALE_APP_PATH, environment);
    ASSERT_TRUE(first.waitForLine(kLaunched)) << first.output();
    // The launch goes on after the refusal and reports it a single time.
    EXPECT_EQ(first.countLines("refusing it for the instance socket"), 1u) << first.output();
    ShellProcess second(MISTVALE_APP_PATH, environment);
    // Same environment, so this launch meets the same plants. It still has to find the first one,
    // although the folder was refused.
    const auto secondStatus = second.waitForExit();
    ASSERT_TRUE(secondStatus.has_value()) << second.output();
    EXPECT_TRUE(WIFEXITED(*secondStatus) && WEXITSTATUS(*secondStatus) == 0) << second.output();
    EXPECT_EQ(second.countLines("already running"), 1u) << second.output();
    EXPECT_EQ(second.countLines(kOverlaysStarted), 0u) << second.output();
    EXPECT_TRUE(first.waitForLine("MistvaleAppDelegate: popover opened")) << first.output();
    // Read once the second launch has ended and the first has shown its popover, so the hand-over
    // between them is already done.
    for (auto& listener : listeners) {
      const auto seen = listener->seen();
      EXPECT_EQ(seen.connections, 0);
      EXPECT_EQ(seen.messages, 0);
    }
    first.sendSignal(SIGTERM);
    const auto firstStatus = first.waitForExit();
    ASSERT_TRUE(firstStatus.has_value()) << first.output();
    EXPECT_TRUE(WIFEXITED(*firstStatus) && WEXITSTATUS(*firstStatus) == 0) << first.output();
  }
}

// Range leaves out its end: with five cases the parameters are 0 to 4.
INSTANTIATE_TEST_SUITE_P(EachPlant, PlantedByAnotherUserShellTest,
                         ::testing::Range(0, static_cast<int>(std::size(kPlantCases))));

// Of `launches`, those that run as the instance; every other one must have ended with status
// 0 after handing over to the running instance.
std::vector<ShellProcess*> runningInstances(
    const std::vector<std::unique_ptr<ShellProcess>>& launches) {
  // Borrowed pointers: `launches` has to outlive the returned list.
  std::vector<ShellProcess*> running;
  for (const auto& launch : launches) {
    // A launch that hands over does not log this line, so a false result leads to the checks of
    // its exit instead.
    if (launch->waitForLine(kLaunched, 180)) {
      running.push_back(launch.get());
      continue;
    }
    const auto status = launch->waitForExit();
    EXPECT_TRUE(status.has_value()) << launch->output();
    // EXPECT_TRUE records the failure but does not return, so this keeps the lines below from
    // reading an empty status.
    if (!status) continue;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << launch->output();
    EXPECT_EQ(launch->countLines("already running"), 1u) << launch->output();
  }
  return running;
}

// Launches that start together race for the instance: exactly one of each round runs, and
// every other one asks it for its popover and ends. Twenty rounds, two per test, so that no
// test runs long on a loaded machine; each round has folders of its own on the test's display.
class LaunchRaceShellTest : public SingleInstanceShellTest,
                            public ::testing::WithParamInterface<int> {};

TEST_P(LaunchRaceShellTest, TenLaunchesAtOnceLeaveExactlyOneInstance) {
  constexpr int kRoundsPerTest = 2;
  constexpr int kLaunches = 10;
  testing::PrivateXServer server;
  ASSERT_TRUE(server.running());
  // Parameter 3 runs rounds 6 and 7. The parameters 0 to 9 together cover rounds 0 to 19, with no
  // number used twice.
  for (int round = GetParam() * kRoundsPerTest; round < (GetParam() + 1) * kRoundsPerTest;
       ++round) {
    SCOPED_TRACE(round);
    const auto environment =
        freshEnvironment("race-" + std::to_string(round), server.displayName());
    std::vector<std::unique_ptr<ShellProcess>> launches;
    // Nothing is awaited between the starts, so that the ten processes overlap and really compete.
    for (int i = 0; i < kLaunches; ++i)
      launches.push_back(std::make_unique<ShellProcess>(MISTVALE_APP_PATH, environment));

    const std::vector<ShellProcess*> running = runningInstances(launches);
    // Fatal, because front() below needs an element. Two entries would mean that the guard let two
    // launches through.
    ASSERT_EQ(running.size(), 1u);
    // Every later launch reached the one instance.
    EXPECT_TRUE(
        running.front()->waitForLines("a second launch asked for the popover", kLaunches - 1))
        << running.front()->output();
    // Sent after the wait for the nine requests, so that the shutdown does not cut off a launch
    // that is still handing over.
    running.front()->sendSignal(SIGTERM);
    // The next round uses the same display, so this instance has to be gone before it begins.
    const auto status = running.front()->waitForExit();
    ASSERT_TRUE(status.has_value()) << running.front()->output();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << running.front()->output();
  }
}

// Ten parameters times kRoundsPerTest make the twenty rounds; changing either number changes the
// total.
INSTANTIATE_TEST_SUITE_P(TwoRoundsEach, LaunchRaceShellTest, ::testing::Range(0, 10));

// Launches whose environments name different folders for the socket (an autostart entry with
// XDG_RUNTIME_DIR, a terminal that lost it, another runtime folder): one display still gets
// one instance, which every later launch reaches.
struct MixedLaunchCase {
  const char* name;
  // Per launch: where its socket would go when it were the instance.
  enum class Folder { runtime, temporary, ownRuntime };
  std::vector<Folder> launches;
  // Whether the launches start together; otherwise each starts once the first one runs.
  bool together;
};

using Folder = MixedLaunchCase::Folder;
// In the first three cases the first entry is known to become the instance. In the last one any of
// the six may win, so the test must not rely on the position.
const MixedLaunchCase kMixedLaunchCases[] = {
    {"with the runtime folder, then without", {Folder::runtime, Folder::temporary}, false},
    {"without the runtime folder, then with", {Folder::temporary, Folder::runtime}, false},
    {"another runtime folder each", {Folder::ownRuntime, Folder::ownRuntime}, false},
    {"mixed, together",
     {Folder::runtime, Folder::temporary, Folder::ownRuntime, Folder::temporary, Folder::runtime,
      Folder::ownRuntime},
     true},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it, a failure would show the parameter as raw bytes.
void PrintTo(const MixedLaunchCase& c, std::ostream* out) {
  *out << c.name;
}

class MixedEnvironmentLaunchShellTest : public SingleInstanceShellTest,
                                        public ::testing::WithParamInterface<MixedLaunchCase> {};

TEST_P(MixedEnvironmentLaunchShellTest, OneInstanceRunsAndTheOthersOpenItsPopover) {
  const MixedLaunchCase& c = GetParam();
  testing::PrivateXServer server;
  ASSERT_TRUE(server.running());
  // The configuration, home and temporary folders are the same for the whole case; only the
  // runtime folder differs between launches.
  auto shared = freshEnvironment("shared", server.displayName());
  std::vector<std::unique_ptr<ShellProcess>> launches;
  for (std::size_t i = 0; i < c.launches.size(); ++i) {
    // A copy per launch, so that an emptied or replaced runtime folder does not carry over to the
    // next one.
    auto environment = shared;
    switch (c.launches[i]) {
      case Folder::runtime: break;
      case Folder::temporary: environment["XDG_RUNTIME_DIR"] = ""; break;
      case Folder::ownRuntime:
        // Creates a whole set of folders but takes only the runtime folder from it. The index
        // keeps the sets apart, such as "own-0" and "own-1".
        environment["XDG_RUNTIME_DIR"] =
            freshEnvironment("own-" + std::to_string(i), server.displayName())["XDG_RUNTIME_DIR"];
        break;
    }
    launches.push_back(std::make_unique<ShellProcess>(MISTVALE_APP_PATH, environment));
    // Settles which launch is the instance before the others start; with `together` set, the race
    // is left open.
    if (!c.together && i == 0) {
      ASSERT_TRUE(launches[0]->waitForLine(kLaunched, 180));
    }
  }

  const std::vector<ShellProcess*> running = runningInstances(launches);
  ASSERT_EQ(running.size(), 1u);
  ShellProcess& instance = *running.front();
  // One request per launch that did not win: 1 in the pairs, 5 in the case with six launches.
  EXPECT_TRUE(instance.waitForLines("a second launch asked for the popover", c.launches.size() - 1))
      << instance.output();
  EXPECT_TRUE(instance.waitForLine("MistvaleAppDelegate: popover opened")) << instance.output();
  instance.sendSignal(SIGTERM);
  const auto status = instance.waitForExit();
  ASSERT_TRUE(status.has_value()) << instance.output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << instance.output();
}

INSTANTIATE_TEST_SUITE_P(EachMix, MixedEnvironmentLaunchShellTest,
                         ::testing::ValuesIn(kMixedLaunchCases));

// Announces the current virtual desktop again on the root window of `display`,
// as a window manager does on a switch. The value written is the one already there, so
// other tests sharing the display see no switch.
bool reannounceCurrentDesktop(const std::string& display) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  // xcb_connect reports failure through this call and not by a null pointer, and a failed
  // connection still has to be disconnected.
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return false;
  }
  // The root window of the first screen. The setup data belongs to the connection, so it is not
  // freed here.
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  constexpr char kName[] = "_NET_CURRENT_DESKTOP";
  // The length leaves out the terminating null: 21 bytes in the array, 20 in the name. The 0 asks
  // the server to create the atom if it does not exist yet, as on a display without a window
  // manager.
  auto* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
  if (atom == nullptr) {
    xcb_disconnect(connection);
    return false;
  }
  // Stays 0 when the property is missing; the write below then creates it with that value.
  std::uint32_t desktop = 0;
  // The last argument counts units of four bytes, so 1 asks for a single 32-bit value.
  auto* current = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_CARDINAL, 0, 1),
      nullptr);
  // A missing property gives a reply of length 0, so the length decides whether there is a value
  // to copy.
  if (current != nullptr && xcb_get_property_value_length(current) == 4) {
    std::memcpy(&desktop, xcb_get_property_value(current), 4);
  }
  std::free(current);
  // The X server sends a property notification for a replacement even when the value stays the
  // same, which is what the application is meant to notice.
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_CARDINAL, 32, 1,
                      &desktop);
  std::free(atom);
  // A round trip makes sure the server has applied the change before the test goes on.
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  // Requests wait in a buffer until they are flushed. Asking for the reply above has sent them, so
  // closing the connection loses nothing.
  xcb_disconnect(connection);
  return true;
}

TEST_F(ShellTest, DesktopSwitchPollsTheWindowsAgain) {
  auto app = launch();
  // The change has to come after the launch, since a notification sent before the program listens
  // would be lost to it.
  ASSERT_TRUE(app->waitForLine(kLaunched)) << app->output();
  ASSERT_TRUE(reannounceCurrentDesktop(display_->displayName()));
  EXPECT_TRUE(app->waitForLine("the active desktop changed")) << app->output();
  app->sendSignal(SIGTERM);
  const auto status = app->waitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << app->output();
}

TEST_F(ShellTest, UnreadableSettingsFileIsKeptAsideAtLaunch) {
  fs::create_directories(settingsFile().parent_path());
  {
    // The inner block closes the stream, so the whole text is on disk before the launch. The JSON
    // breaks off inside a string, with its braces still open.
    std::ofstream out(settingsFile());
    out << R"({"com.mistvale.preferences.v1": {"theme": "auroraNi)";
  }
  auto app = launch();
  ASSERT_TRUE(app->waitForLine(kLaunched)) << app->output();
  EXPECT_EQ(app->countLines("unreadable (not JSON); kept as"), 1u) << app->output();
  app->sendSignal(SIGTERM);
  ASSERT_TRUE(app->waitForExit().has_value());

  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(settingsFile().parent_path())) {
    // Matches the prefix only, so the test does not depend on what the program puts after the
    // dash.
    if (entry.path().filename().string().starts_with("user-defaults.json.unreadable-")) {
      kept.push_back(entry.path());
    }
  }
  // One copy and no more; fatal because front() follows.
  ASSERT_EQ(kept.size(), 1u);
  std::ifstream in(kept.front());
  std::stringstream text;
  text << in.rdbuf();
  // The kept file holds the same text as before, so a user could still recover settings from it.
  EXPECT_EQ(text.str(), R"({"com.mistvale.preferences.v1": {"theme": "auroraNi)");
  // Nothing was changed, so nothing was written in its place.
  EXPECT_FALSE(fs::exists(settingsFile()));
}

// A FIFO blocked the opening of the settings for good, while the single-instance socket
// already answered every later launch.
TEST_F(ShellTest, SettingsFileThatIsAFifoDoesNotHoldUpTheLaunch) {
  fs::create_directories(settingsFile().parent_path());
  // Opening a FIFO for reading normally blocks until a writer opens it, and this test opens none.
  // A plain open would therefore keep the launch from ever getting to its log line.
  ASSERT_EQ(::mkfifo(settingsFile().c_str(), 0600), 0);
  auto app = launch();
  ASSERT_TRUE(app->waitForLine(kLaunched)) << app->output();
  EXPECT_EQ(app->countLines("unreadable (not a regular file); kept as"), 1u) << app->output();
  app->sendSignal(SIGTERM);
  const auto status = app->waitForExit();
  ASSERT_TRUE(status.has_value()) << app->output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << app->output();
  std::size_t keptFifos = 0;
  for (const auto& entry : fs::directory_iterator(settingsFile().parent_path())) {
    // symlink_status looks at the entry without opening it, so the check itself cannot block. The
    // entry must still be a FIFO: it was moved aside, not copied or replaced.
    if (entry.path().filename().string().starts_with("user-defaults.json.unreadable-") &&
        fs::is_fifo(fs::symlink_status(entry.path()))) {
      ++keptFifos;
    }
  }
  EXPECT_EQ(keptFifos, 1u);
}

// Desktop entries that are FIFOs held the launch for good in open(): the one of the login item
// in the autostart folder and any "*.desktop" in an applications folder, read while looking
// for the installed copy.
TEST_F(ShellTest, DesktopEntriesThatAreFifosDoNotHoldUpTheLaunch) {
  // The usual place of a user's own desktop entries below HOME when XDG_DATA_HOME is not set.
  const fs::path applications = root_ / "home" / ".local" / "share" / "applications";
  const fs::path autostart = root_ / "config" / "autostart";
  fs::create_directories(applications);
  fs::create_directories(autostart);
  // Each folder gets one entry with the application's id and one under another name, so both a
  // lookup by name and a scan of the folder would meet a FIFO.
  for (const fs::path& fifo :
       {applications / "com.mistvale.app.desktop", applications / "aaa.other.desktop",
        autostart / "com.mistvale.app.desktop", autostart / "mistvale.desktop"}) {
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << fifo;
  }
  auto app = launch();
  // This wait is the actual check: a launch stuck in open() would not log the line.
  ASSERT_TRUE(app->waitForLine(kLaunched)) << app->output();
  app->sendSignal(SIGTERM);
  const auto status = app->waitForExit();
  ASSERT_TRUE(status.has_value()) << app->output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << app->output();
  // The reader skipped them; nothing replaced or removed them.
  for (const fs::path& fifo : {applications / "aaa.other.desktop", autostart / "mistvale.desktop"})
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo))) << fifo;
}

// In a Wayland session the program runs through XWayland and says once what that leaves out.
TEST_F(ShellTest, AWaylandSessionIsNamedInOneLogLine) {
  struct Case {
    const char* name;
    const char* waylandDisplay;
    const char* sessionType;
    std::size_t expectedLines;
  };
  // Either variable alone is enough for the message, and an empty WAYLAND_DISPLAY does not count
  // as one.
  constexpr Case kCases[] = {
      {"X11 session", "", "x11", 0},
      {"Wayland display", "wayland-0", "", 1},
      {"Wayland session type", "", "wayland", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto env = environment();
    // Both variables are set in each case, even if to an empty value, so the outcome follows from
    // the table.
    env["WAYLAND_DISPLAY"] = c.waylandDisplay;
    env["XDG_SESSION_TYPE"] = c.sessionType;
    ShellProcess app(MISTVALE_APP_PATH, env);
    ASSERT_TRUE(app.waitForLine(kLaunched)) << app.output();
    app.sendSignal(SIGTERM);
    // The cases share one display, so each instance has to end before the next starts. It also
    // makes the count below final.
    const auto status = app.waitForExit();
    ASSERT_TRUE(status.has_value()) << app.output();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << app.output();
    EXPECT_EQ(app.countLines("this is a Wayland session; Mistvale runs through XWayland"),
              c.expectedLines)
        << app.output();
  }
}

TEST_F(ShellTest, LaunchWithoutAConfigurationFolderFailsWithAReason) {
  auto env = environment();
  // Both have to be empty: with HOME alone, the configuration folder would fall back to ".config"
  // below it.
  env["XDG_CONFIG_HOME"] = "";
  env["HOME"] = "";
  ShellProcess app(MISTVALE_APP_PATH, env);
  const auto status = app.waitForExit();
  ASSERT_TRUE(status.has_value()) << app.output();
  ASSERT_TRUE(WIFEXITED(*status)) << app.output();
  // Asks only for a failure, not for a particular status; the log line has to give the reason.
  EXPECT_NE(WEXITSTATUS(*status), 0);
  EXPECT_EQ(app.countLines("names a folder for the settings"), 1u) << app.output();
  EXPECT_EQ(app.countLines(kOverlaysStarted), 0u) << app.output();
}

// Uses no fixture, so it runs even where ShellTest skips for want of a DISPLAY.
TEST(ShellWithoutDisplay, LaunchWithoutAnXSessionFailsWithAReason) {
  // An empty QT_QPA_PLATFORM keeps a platform chosen for the test run, such as "offscreen", from
  // letting Qt start without an X server.
  ShellProcess app(MISTVALE_APP_PATH, {{"DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}});
  const auto status = app.waitForExit();
  ASSERT_TRUE(status.has_value()) << app.output();
  ASSERT_TRUE(WIFEXITED(*status)) << app.output();
  EXPECT_NE(WEXITSTATUS(*status), 0);
  EXPECT_EQ(app.countLines("DISPLAY is not set"), 1u) << app.output();
}

// --- the command line and the display -----------------------------------------------------

struct CommandLineCase {
  const char* name;
  std::vector<std::string> arguments;
  // 0 when the question was answered, 2 when the command line was wrong.
  int status;
  // Text each stream must hold; an empty list: the stream stays empty.
  std::vector<std::string> standardOutput;
  std::vector<std::string> standardError;
};

// Each text is looked for in the lines of its stream, so the table names the parts that matter and
// leaves the rest of the wording free.
const CommandLineCase kCommandLineCases[] = {
    // The usage names every option the manual page lists.
    {"--help", {"--help"}, 0, {"Usage: mistvale", "--help", "--version", "-style", "-reverse"}, {}},
    {"-h", {"-h"}, 0, {"Usage: mistvale"}, {}},
    {"--version", {"--version"}, 0, {std::string("mistvale ") + MISTVALE_EXPECTED_VERSION}, {}},
    {"an unknown option", {"--snowstorm"}, 2, {}, {"unknown option '--snowstorm'", "--help"}},
    {"an argument", {"snow"}, 2, {}, {"unexpected argument 'snow'"}},
    {"a style without its name", {"-style"}, 2, {}, {"'-style' needs a style name"}},
};

void PrintTo(const CommandLineCase& c, std::ostream* out) {
  *out << c.name;
}

// Built on ShellTest, so each launch has a working display: an early end comes from the command
// line and not from a missing X server.
class CommandLineShellTest : public ShellTest,
                             public ::testing::WithParamInterface<CommandLineCase> {};

// Each answer comes before anything starts: the program ends at once, nothing in the log.
TEST_P(CommandLineShellTest, AnswersOnItsStreamWithItsStatusAndStartsNothing) {
  const CommandLineCase& c = GetParam();
  // A ShellProcess reads one stream here, so each command line is launched twice, once per stream.
  for (const auto read : {ShellProcess::Read::standardOutput, ShellProcess::Read::standardError}) {
    const bool isOutput = read == ShellProcess::Read::standardOutput;
    SCOPED_TRACE(isOutput ? "standard output" : "standard error");
    ShellProcess app(MISTVALE_APP_PATH, c.arguments, environment(), read);
    // An application that really started would not end by itself, so running out of this limit is
    // reported as "it started".
    const auto status = app.waitForExit(30);
    ASSERT_TRUE(status.has_value()) << "it started: " << app.output();
    ASSERT_TRUE(WIFEXITED(*status)) << app.output();
    EXPECT_EQ(WEXITSTATUS(*status), c.status) << app.output();
    const auto& expected = isOutput ? c.standardOutput : c.standardError;
    // An empty list demands silence. An error must leave standard output empty, and an answer must
    // leave standard error empty.
    if (expected.empty()) {
      EXPECT_EQ(app.output(), "");
    } else {
      for (const auto& text : expected)
        EXPECT_GE(app.countLines(text), 1u) << text << "\n" << app.output();
    }
    // The log lines of main() must be missing as well, which shows that the answer came before the
    // normal start.
    EXPECT_EQ(app.countLines("main():"), 0u) << app.output();
  }
}

INSTANTIATE_TEST_SUITE_P(EachLine, CommandLineShellTest, ::testing::ValuesIn(kCommandLineCases));

// An authority file holding one cookie for any display, in the format of xauth's files.
void writeAuthority(const fs::path& path) {
  // Writes a length in two bytes, high byte first, and then the bytes themselves. The 18
  // characters of "MIT-MAGIC-COOKIE-1" are preceded by 0x00 0x12.
  const auto field = [](std::ofstream& out, std::string_view bytes) {
    out.put(static_cast<char>(bytes.size() >> 8)).put(static_cast<char>(bytes.size() & 0xFF));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };
  std::ofstream out(path, std::ios::binary);
  out.put('\xFF').put('\xFF');  // any address
  // The address and the display number, both empty: the number is left open because the server
  // picks its display after this file is written.
  field(out, "");
  field(out, "");
  field(out, "MIT-MAGIC-COOKIE-1");
  // Sixteen characters, the 128 bits a cookie of this protocol has.
  field(out, "0123456789abcdef");
}

struct UnreachableDisplayCase {
  const char* name;
  // Selects what the test prepares: nothing, a server that is stopped again, or one that wants a
  // cookie the launch does not have.
  enum class Display { unset, noServer, noAuthority } display;
  // The reason the line gives.
  const char* reason;
};

// The last text stops after the server's opening words, so whatever follows them does not matter.
const UnreachableDisplayCase kUnreachableDisplayCases[] = {
    {"DISPLAY unset", UnreachableDisplayCase::Display::unset, "DISPLAY is not set"},
    {"no server", UnreachableDisplayCase::Display::noServer,
     "no X server accepts connections there"},
    {"no authority", UnreachableDisplayCase::Display::noAuthority,
     "the X server refused the connection (Authorization required"},
};

void PrintTo(const UnreachableDisplayCase& c, std::ostream* out) {
  *out << c.name;
}

// Has no shared display: two of the cases start a server of their own and one must do without.
class UnreachableDisplayShellTest : public ::testing::TestWithParam<UnreachableDisplayCase> {};

TEST_P(UnreachableDisplayShellTest, EndsTheLaunchWithOneLineAndStatusOne) {
  using Display = UnreachableDisplayCase::Display;
  const UnreachableDisplayCase& c = GetParam();
  std::string pattern = (fs::temp_directory_path() / "mistvale-display-XXXXXX").string();
  const fs::path root = ::mkdtemp(pattern.data());
  // XAUTHORITY names a file that is not created, so the launch has no cookie to offer. One folder
  // serves for the runtime, configuration and home paths.
  std::map<std::string, std::string> environment = {{"DISPLAY", ""},
                                                    {"QT_QPA_PLATFORM", ""},
                                                    {"XAUTHORITY", (root / "none").string()},
                                                    {"XDG_RUNTIME_DIR", root.string()},
                                                    {"XDG_CONFIG_HOME", root.string()},
                                                    {"HOME", root.string()},
                                                    {"LANG", "C.UTF-8"}};
  // Empty for the case without DISPLAY. Declared outside the switch, so the server, or the number
  // it holds, lasts through the launch.
  std::optional<testing::PrivateXServer> server;
  switch (c.display) {
    case Display::unset: break;
    case Display::noServer:
      // Starting a server and stopping it gives a number that is known to have nothing listening
      // behind it.
      server.emplace();
      ASSERT_TRUE(server->running());
      // The display's number stays held, so no other test's server takes it meanwhile.
      ASSERT_TRUE(server->kill());
      break;
    case Display::noAuthority:
      // Written before the server starts, which gets it as an option. It is not the file that
      // XAUTHORITY names, so the two sides do not share the cookie.
      writeAuthority(root / "server-authority");
      server.emplace(
          testing::XServerOptions{.authorityFile = (root / "server-authority").string()});
      ASSERT_TRUE(server->running());
      break;
  }
  // The stopped server still gives its name, so the launch tries a display that is well formed but
  // dead.
  if (server) environment["DISPLAY"] = server->displayName();
  ShellProcess app(MISTVALE_APP_PATH, environment);
  const auto status = app.waitForExit(30);
  ASSERT_TRUE(status.has_value()) << app.output();
  ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status << "\n" << app.output();
  EXPECT_EQ(WEXITSTATUS(*status), 1) << app.output();
  // One line in all, so no second message about the same failure may join it. Fatal because
  // front() follows.
  ASSERT_EQ(app.lines().size(), 1u) << app.output();
  const std::string& line = app.lines().front();
  EXPECT_NE(line.find(c.reason), std::string::npos) << line;
  // The message must quote the display it tried, such as ":7" in double quotes. Without a DISPLAY
  // there is nothing to quote.
  if (server) {
    EXPECT_NE(line.find("\"" + server->displayName() + "\""), std::string::npos) << line;
  }
  std::error_code error;
  fs::remove_all(root, error);
}

INSTANTIATE_TEST_SUITE_P(EachDisplay, UnreachableDisplayShellTest,
                         ::testing::ValuesIn(kUnreachableDisplayCases));

}  // namespace
}  // namespace mistvale
