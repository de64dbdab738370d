// Finding an installed application's processes through its desktop entry and /proc: on a
// made-up tree of entries and processes, and on the real /proc with a child process.

#include "platform/overlay/linux_running_application_source.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temporary_directory.h"

namespace mistvale {
namespace {

namespace fs = std::filesystem;

using testing::TemporaryDirectory;

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

void writeEntry(const fs::path& dataDirectory, const std::string& id, const std::string& exec) {
  writeFile(dataDirectory / "applications" / (id + ".desktop"),
            "[Desktop Entry]\nType=Application\nName=" + id + "\n" + exec + "\n");
}

// A made-up system: two data directories, three programs and a process table.
class FakeSystem : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = fs::canonical(directory_.path());
    for (const char* program : {"mistvale", "other", "my prog"})
      writeFile(bin() / program, "");
    writeEntry(home(), "com.mistvale.app", "Exec=" + (bin() / "mistvale").string() + " %U");
    writeEntry(shared(), "com.mistvale.app.cn", "Exec=\"" + (bin() / "my prog").string() + "\" -x");
    // The home directory's entry of an id hides the shared one.
    writeEntry(home(), "aaa.shadowed", "Exec=" + (bin() / "other").string());
    writeEntry(shared(), "aaa.shadowed", "Exec=" + (bin() / "mistvale").string());
    writeEntry(shared(), "by.name", "Exec = mistvale --quiet");
    writeEntry(shared(), "missing.program", "Exec=" + (bin() / "absent").string());
    writeFile(shared() / "applications" / "action.only.desktop",
              "[Desktop Entry]\nName=x\n[Desktop Action new]\nExec=" +
                  (bin() / "mistvale").string() + "\n");

    addProcess(100, (bin() / "mistvale").string());
    addProcess(101, (bin() / "other").string());
    addProcess(102, (bin() / "mistvale").string() + " (deleted)");
    addProcess(103, (bin() / "my prog").string());
    fs::create_directories(proc() / "104");  // a process whose executable cannot be read
    fs::create_directories(proc() / "self");
    fs::create_symlink(bin() / "mistvale", proc() / "self" / "exe");
  }

  [[nodiscard]] LinuxRunningApplicationSource source() const {
    return LinuxRunningApplicationSource({
        .dataDirectories = {home(), shared()},
        .procRoot = proc(),
        .ownExecutable = bin() / "mistvale",
        .executableSearchPath = {root_ / "nowhere", bin()},
    });
  }

  void addProcess(int pid, const std::string& executable) {
    const fs::path directory = proc() / std::to_string(pid);
    fs::create_directories(directory);
    fs::create_symlink(executable, directory / "exe");
  }

  [[nodiscard]] fs::path bin() const { return root_ / "bin"; }
  [[nodiscard]] fs::path home() const { return root_ / "home"; }
  [[nodiscard]] fs::path shared() const { return root_ / "shared"; }
  [[nodiscard]] fs::path proc() const { return root_ / "proc"; }

  TemporaryDirectory directory_;
  fs::path root_;
};

TEST_F(FakeSystem, OwnIdentifierIsTheEntryThatStartsThisExecutable) {
  // "aaa.shadowed" sorts first and its shared entry starts this executable, but the home
  // directory's entry of that id wins and starts another program.
  EXPECT_EQ(source().ownApplicationID(), "com.mistvale.app");
}

TEST_F(FakeSystem, ProcessesOfAnApplicationRunItsExecutable) {
  struct Case {
    const char* id;
    std::vector<std::int32_t> expected;
  };
  const Case cases[] = {
      {"com.mistvale.app", {100, 102}},  // a replaced binary still counts as the application
      {"com.mistvale.app.cn", {103}},    // a quoted program with a blank in its path
      {"by.name", {100, 102}},           // a program without a slash is found on the path
      {"aaa.shadowed", {101}},
      {"missing.program", {}},
      {"action.only", {}},  // only the main group's Exec counts
      {"not.installed", {}},
      {"", {}},
      {"../home/applications/com.mistvale.app", {}},
  };
  const auto applications = source();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(applications.processIDs(c.id), c.expected);
  }
}

// The installed copy is found through the same reader as the login item's: Exec as the
// launchers read it (the last one given, string escapes and quoting resolved, %% as %).
TEST_F(FakeSystem, ExecIsReadAsTheLaunchersReadIt) {
  for (const char* program : {"two words", "two", "100%", "last"})
    writeFile(bin() / program, "");
  const std::string bin = this->bin().string();
  struct Case {
    const char* name;
    std::string lines;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {"the last of two Exec keys", "Exec=" + bin + "/mistvale\nExec=" + bin + "/last",
       this->bin() / "last"},
      // The string's escapes are resolved first; the blank then ends the first argument.
      {"an escaped blank", "Exec=" + bin + "/two\\swords --flag", this->bin() / "two"},
      {"a quoted blank", "Exec=\"" + bin + "/two words\" %U", this->bin() / "two words"},
      {"a doubled percent", "Exec=" + bin + "/100%% %f", this->bin() / "100%"},
      {"an unknown escape", "Exec=" + bin + "/\\q", std::nullopt},
      {"an unclosed quote", "Exec=\"" + bin + "/mistvale", std::nullopt},
      {"no Exec", "TryExec=" + bin + "/mistvale", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeEntry(shared(), "org.example.case", c.lines);
    EXPECT_EQ(source().executableOf("org.example.case"), c.expected);
  }
}

// A FIFO under a ".desktop" name held the search for the installed copy in open() for good.
TEST_F(FakeSystem, EntriesThatAreNoRegularFilesAreSkippedWithoutWaiting) {
  const fs::path fifo = shared() / "applications" / "aaa.fifo.desktop";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::remove(home() / "applications" / "com.mistvale.app.desktop");
  ASSERT_EQ(::mkfifo((home() / "applications" / "com.mistvale.app.desktop").c_str(), 0600), 0);
  ::alarm(120);  // a hang guard only: a read that waits ends the test program
  // The FIFO of the id hides the shared entries of that id, and starts nothing; "by.name" still
  // names this program.
  EXPECT_EQ(source().ownApplicationID(), "by.name");
  EXPECT_EQ(source().executableOf("aaa.fifo"), std::nullopt);
  EXPECT_EQ(source().executableOf("com.mistvale.app"), std::nullopt);
  ::alarm(0);
}

TEST_F(FakeSystem, NoIdentifierWhenNoEntryStartsThisExecutable) {
  fs::remove(home() / "applications" / "com.mistvale.app.desktop");
  fs::remove(shared() / "applications" / "by.name.desktop");
  EXPECT_EQ(source().ownApplicationID(), std::nullopt);
}

TEST_F(FakeSystem, MissingDirectoriesGiveNothing) {
  const LinuxRunningApplicationSource applications({
      .dataDirectories = {root_ / "none"},
      .procRoot = root_ / "no-proc",
      .ownExecutable = root_ / "no-executable",
      .executableSearchPath = {},
  });
  EXPECT_EQ(applications.ownApplicationID(), std::nullopt);
  EXPECT_TRUE(applications.processIDs("com.mistvale.app").empty());
  EXPECT_EQ(applications.ownProcessID(), static_cast<std::int32_t>(getpid()));
}

// A child process the test starts and ends.
class SpawnedProcess {
public:
  explicit SpawnedProcess(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~SpawnedProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  SpawnedProcess(const SpawnedProcess&) = delete;
  SpawnedProcess& operator=(const SpawnedProcess&) = delete;

  [[nodiscard]] pid_t pid() const { return pid_; }

private:
  pid_t pid_ = -1;
};

TEST(LinuxRunningApplicationSource, FindsARunningProgramInTheRealProcessTable) {
  TemporaryDirectory data;
  writeEntry(data.path(), "org.example.sleeper", "Exec=sleep 1000");
  writeEntry(data.path(), "org.example.tests", "Exec=" + fs::canonical("/proc/self/exe").string());
  auto locations = LinuxRunningApplicationSource::systemLocations();
  locations.dataDirectories = {data.path()};
  const LinuxRunningApplicationSource applications(locations);

  SpawnedProcess sleeper({"sleep", "1000"});
  ASSERT_GT(sleeper.pid(), 0);
  // The child runs sleep once it has replaced the copy of this program it starts as.
  std::vector<std::int32_t> sleepers;
  for (int attempt = 0; attempt < 500; ++attempt) {
    sleepers = applications.processIDs("org.example.sleeper");
    if (!sleepers.empty()) break;
    usleep(10'000);
  }
  EXPECT_NE(std::find(sleepers.begin(), sleepers.end(), sleeper.pid()), sleepers.end());
  EXPECT_EQ(std::find(sleepers.begin(), sleepers.end(), getpid()), sleepers.end());

  EXPECT_EQ(applications.ownApplicationID(), "org.example.tests");
  const auto own = applications.processIDs("org.example.tests");
  EXPECT_NE(std::find(own.begin(), own.end(), getpid()), own.end());
  EXPECT_EQ(std::find(own.begin(), own.end(), sleeper.pid()), own.end());
}

}  // namespace
}  // namespace mistvale
