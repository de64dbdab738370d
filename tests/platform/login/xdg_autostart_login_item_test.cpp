// The autostart entry in temporary config folders. What it writes is read back by GLib's
// key-file reader and launched through GDesktopAppInfo, as the GLib-based desktops do.

#include "platform/login/xdg_autostart_login_item.h"

#include <gio/gdesktopappinfo.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/login/launch_at_login.h"
#include "support/log_capture.h"
#include "support/temporary_directory.h"

namespace mistvale {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr const char* kProbeVariable = "MISTVALE_AUTOSTART_PROBE";

// Sets environment variables for as long as it lives, then puts the old values back.
class ScopedEnvironment {
public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

  // `value` absent unsets the variable.
  void set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// Takes away, from this thread, the capabilities with which root writes into any folder, so
// that a read-only folder is read-only also when the tests run as root.
class FolderPermissionsEnforced {
public:
  FolderPermissionsEnforced() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    saved_ok_ = ::syscall(SYS_capget, &header_, saved_) == 0;
    if (!saved_ok_) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &=
        ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    ::syscall(SYS_capset, &header_, reduced);
  }
  ~FolderPermissionsEnforced() {
    if (saved_ok_) ::syscall(SYS_capset, &header_, saved_);
  }
  FolderPermissionsEnforced(const FolderPermissionsEnforced&) = delete;
  FolderPermissionsEnforced& operator=(const FolderPermissionsEnforced&) = delete;

private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool saved_ok_ = false;
};

std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A program that writes the path it was started as into the file $MISTVALE_AUTOSTART_PROBE.
void installProgram(const fs::path& path) {
  writeFile(path, "#!/bin/sh\nprintf '%s' \"$0\" > \"$MISTVALE_AUTOSTART_PROBE\"\n");
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

std::vector<std::string> folderListing(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// GLib's reading of a key of the entry's main group; absent when GLib finds none.
std::optional<std::string> glibString(const fs::path& entry, const char* key) {
  GKeyFile* file = g_key_file_new();
  std::optional<std::string> value;
  if (g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, nullptr)) {
    if (gchar* text = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, key, nullptr)) {
      value = text;
      g_free(text);
    }
  }
  g_key_file_free(file);
  return value;
}

void captureLaunchedPid(GDesktopAppInfo*, GPid pid, gpointer data) {
  *static_cast<GPid*>(data) = pid;
}

// Launches the entry as a GLib-based session does and gives the path that the started program
// was run as; absent when GLib refuses the entry or cannot launch it.
std::optional<std::string> launchWithGLib(const fs::path& entry, const fs::path& probe) {
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
  if (info == nullptr) return std::nullopt;
  GPid pid = 0;
  GError* error = nullptr;
  const bool launched =
      g_desktop_app_info_launch_uris_as_manager(info, nullptr, nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                                                nullptr, nullptr, captureLaunchedPid, &pid, &error);
  g_object_unref(info);
  if (!launched) {
    ADD_FAILURE() << "GLib could not launch " << entry << ": " << error->message;
    g_error_free(error);
    return std::nullopt;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return readFile(probe);
}

class XdgAutostartLoginItemTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    installProgram(program());
  }

  [[nodiscard]] const fs::path& root() const { return root_.path(); }
  [[nodiscard]] fs::path configHome() const { return root() / "config"; }
  [[nodiscard]] fs::path systemFolder(int index) const {
    return root() / ("xdg-" + std::to_string(index));
  }
  [[nodiscard]] fs::path program() const { return root() / "bin" / "mistvale"; }
  [[nodiscard]] fs::path userEntry() const {
    return configHome() / "autostart/com.mistvale.app.desktop";
  }
  // The name earlier versions wrote.
  [[nodiscard]] fs::path legacyUserEntry() const {
    return configHome() / "autostart/mistvale.desktop";
  }
  [[nodiscard]] fs::path systemEntry(int index) const {
    return systemFolder(index) / "autostart/com.mistvale.app.desktop";
  }
  [[nodiscard]] fs::path legacySystemEntry(int index) const {
    return systemFolder(index) / "autostart/mistvale.desktop";
  }
  // An entry as earlier versions wrote it, without TryExec.
  [[nodiscard]] std::string entryStarting(const fs::path& program) const {
    return "[Desktop Entry]\nType=Application\nName=Mistvale\nExec=" + program.string() +
           "\nX-GNOME-Autostart-enabled=true\n";
  }
  // The entry this version writes for a program whose path needs no quoting.
  [[nodiscard]] std::string entryWrittenFor(const fs::path& program) const {
    return "[Desktop Entry]\nType=Application\nName=Mistvale\nTryExec=" + program.string() +
           "\nExec=" + program.string() + "\nX-GNOME-Autostart-enabled=true\n";
  }
  [[nodiscard]] XdgAutostartLoginItem::Locations locations() const {
    return {.configHome = configHome(),
            .configDirectories = {systemFolder(0), systemFolder(1)},
            // The program's own folder, and where env lives for a path that holds "%".
            .executableSearchPath = {root() / "bin", "/usr/bin", "/bin"}};
  }
  [[nodiscard]] XdgAutostartLoginItem installedItem() const {
    return XdgAutostartLoginItem(locations(), program());
  }

private:
  testing::TemporaryDirectory root_{"mistvale-autostart"};
};

TEST_F(XdgAutostartLoginItemTest, StatusReadsTheMergedFolders) {
  struct Case {
    const char* name;
    // Entry bodies after the group line; "{program}" names an installed program and
    // "{gone}" one that does not exist. Null: no entry.
    const char* user;
    const char* system0;
    const char* system1;
    LoginItemStatus expected;
  };
  const Case cases[] = {
      {"absent", nullptr, nullptr, nullptr, LoginItemStatus::notRegistered},
      {"present", "Exec={program}", nullptr, nullptr, LoginItemStatus::enabled},
      {"program on the search path", "Exec=mistvale --quiet", nullptr, nullptr,
       LoginItemStatus::enabled},
      {"hidden", "Exec={program}\nHidden=true", nullptr, nullptr, LoginItemStatus::notRegistered},
      {"GNOME-disabled", "Exec={program}\nX-GNOME-Autostart-enabled=false", nullptr, nullptr,
       LoginItemStatus::notRegistered},
      {"GNOME-enabled", "Exec={program}\nX-GNOME-Autostart-enabled=true", nullptr, nullptr,
       LoginItemStatus::enabled},
      {"program gone", "Exec={gone}", nullptr, nullptr, LoginItemStatus::notFound},
      {"TryExec program gone", "TryExec={gone}\nExec={program}", nullptr, nullptr,
       LoginItemStatus::notFound},
      {"program not executable", "Exec={root}/bin/plain", nullptr, nullptr,
       LoginItemStatus::notFound},
      {"no Exec", "Name=Mistvale", nullptr, nullptr, LoginItemStatus::notFound},
      {"system entry only", nullptr, nullptr, "Exec={program}", LoginItemStatus::enabled},
      {"system entry only, program gone", nullptr, nullptr, "Exec={gone}",
       LoginItemStatus::notFound},
      {"user override hiding a system entry", "Hidden=true", "Exec={program}", nullptr,
       LoginItemStatus::notRegistered},
      {"user entry over a hidden system entry", "Exec={program}", "Exec={program}\nHidden=true",
       nullptr, LoginItemStatus::enabled},
      {"first system folder wins", nullptr, "Exec={program}\nHidden=true", "Exec={program}",
       LoginItemStatus::notRegistered},
  };
  writeFile(root() / "bin" / "plain", "#!/bin/sh\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i : {0, 1})
      fs::remove(systemEntry(i));
    fs::remove(userEntry());
    const auto write = [&](const fs::path& path, const char* body) {
      if (body == nullptr) return;
      std::string text = std::string("[Desktop Entry]\nType=Application\n") + body + "\n";
      for (const auto& [placeholder, value] :
           {std::pair<std::string, std::string>{"{program}", program().string()},
            {"{gone}", (root() / "bin" / "gone").string()},
            {"{root}", root().string()}}) {
        for (std::size_t at; (at = text.find(placeholder)) != std::string::npos;) {
          text.replace(at, placeholder.size(), value);
        }
      }
      writeFile(path, text);
    };
    write(userEntry(), c.user);
    write(systemEntry(0), c.system0);
    write(systemEntry(1), c.system1);
    EXPECT_EQ(installedItem().status(), c.expected);
  }
}

TEST_F(XdgAutostartLoginItemTest, AnUnreadableUserEntryStartsNothingAndSaysWhy) {
  testing::LogCapture log;
  writeFile(userEntry(), "not a desktop entry\n");
  writeFile(systemEntry(1), "[Desktop Entry]\nType=Application\nExec=" + program().string());
  EXPECT_EQ(installedItem().status(), LoginItemStatus::notRegistered);
  EXPECT_THAT(log.text(), HasSubstr(userEntry().string() + ": no [Desktop Entry] group"));
}

// A FIFO under the entry's name held the launch for good in open().
TEST_F(XdgAutostartLoginItemTest, AnEntryThatIsAFifoIsReadWithoutWaiting) {
  testing::LogCapture log;
  ASSERT_TRUE(fs::create_directories(userEntry().parent_path()));
  for (const fs::path& fifo : {userEntry(), legacyUserEntry()})
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ::alarm(120);  // a hang guard only: a read that waits ends the test program
  XdgAutostartLoginItem item = installedItem();
  EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
  EXPECT_THAT(log.text(), HasSubstr(userEntry().string() + ": not a regular file"));
  EXPECT_THAT(log.text(), HasSubstr(legacyUserEntry().string() + ": not a regular file"));
  const Result<bool> migrated = item.migrateLegacyEntry();
  ASSERT_TRUE(migrated);
  EXPECT_FALSE(*migrated);
  // Registering replaces the FIFO with the entry.
  ASSERT_TRUE(item.registerItem());
  ::alarm(0);
  EXPECT_EQ(item.status(), LoginItemStatus::enabled);
  EXPECT_TRUE(fs::is_regular_file(userEntry()));
}

TEST_F(XdgAutostartLoginItemTest, AnEntryOfTheEarlierNameCountsAndMovesOver) {
  writeFile(legacyUserEntry(), entryStarting(program()));
  XdgAutostartLoginItem item = installedItem();
  EXPECT_EQ(item.status(), LoginItemStatus::enabled);

  const Result<bool> migrated = item.migrateLegacyEntry();
  ASSERT_TRUE(migrated) << migrated.error().message;
  EXPECT_TRUE(*migrated);
  EXPECT_EQ(readFile(userEntry()), entryWrittenFor(program()));
  EXPECT_THAT(folderListing(userEntry().parent_path()),
              ::testing::ElementsAre("com.mistvale.app.desktop"));
  EXPECT_EQ(item.status(), LoginItemStatus::enabled);
  // Once moved, there is nothing left to move.
  EXPECT_FALSE(item.migrateLegacyEntry().value_or(true));

  // An earlier entry that starts nothing stays as the user left it, and so does one beside an
  // entry of the current name; a copy that is not installed moves nothing.
  fs::remove(userEntry());
  const std::string hidden = "[Desktop Entry]\nType=Application\nHidden=true\n";
  writeFile(legacyUserEntry(), hidden);
  EXPECT_FALSE(item.migrateLegacyEntry().value_or(true));
  EXPECT_EQ(readFile(legacyUserEntry()), hidden);
  writeFile(legacyUserEntry(), entryStarting(program()));
  XdgAutostartLoginItem buildTreeCopy(locations(), std::nullopt);
  EXPECT_FALSE(buildTreeCopy.migrateLegacyEntry().value_or(true));
  EXPECT_FALSE(fs::exists(userEntry()));

  // Switching off removes the entries of both names, and hides a system-wide earlier one.
  writeFile(legacySystemEntry(1), entryStarting(program()));
  ASSERT_TRUE(item.registerItem());
  EXPECT_EQ(glibString(legacyUserEntry(), "Hidden"), "true");
  EXPECT_EQ(item.status(), LoginItemStatus::enabled);
  ASSERT_TRUE(item.unregisterItem());
  EXPECT_FALSE(fs::exists(userEntry()));
  EXPECT_EQ(glibString(legacyUserEntry(), "Hidden"), "true");
  EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
}

TEST_F(XdgAutostartLoginItemTest, RegisterAndUnregisterRoundTrip) {
  XdgAutostartLoginItem item = installedItem();
  ASSERT_TRUE(item.registerItem());
  EXPECT_EQ(item.status(), LoginItemStatus::enabled);
  EXPECT_EQ(readFile(userEntry()),
            "[Desktop Entry]\nType=Application\nName=Mistvale\nTryExec=" + program().string() +
                "\nExec=" + program().string() + "\nX-GNOME-Autostart-enabled=true\n");
  EXPECT_EQ(fs::status(userEntry()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  // Registering again replaces the entry in place and leaves nothing else behind.
  ASSERT_TRUE(item.registerItem());
  EXPECT_THAT(folderListing(userEntry().parent_path()),
              ::testing::ElementsAre("com.mistvale.app.desktop"));

  ASSERT_TRUE(item.unregisterItem());
  EXPECT_FALSE(fs::exists(userEntry()));
  EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
  // Nothing left to remove is no failure.
  EXPECT_TRUE(item.unregisterItem());
}

TEST_F(XdgAutostartLoginItemTest, UnregisterHidesASystemEntryInsteadOfUncoveringIt) {
  const std::string systemText =
      "[Desktop Entry]\nType=Application\nName=Mistvale\nExec=" + program().string() + "\n";
  writeFile(systemEntry(1), systemText);
  XdgAutostartLoginItem item = installedItem();
  EXPECT_EQ(item.status(), LoginItemStatus::enabled);

  ASSERT_TRUE(item.unregisterItem());
  EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
  EXPECT_EQ(glibString(userEntry(), "Hidden"), "true");
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(userEntry().c_str());
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(g_desktop_app_info_get_is_hidden(info));
  g_object_unref(info);

  ASSERT_TRUE(item.registerItem());
  EXPECT_EQ(item.status(), LoginItemStatus::enabled);
  EXPECT_EQ(glibString(userEntry(), "Hidden"), std::nullopt);
  EXPECT_EQ(readFile(systemEntry(1)), systemText);
}

TEST_F(XdgAutostartLoginItemTest, ACopyThatIsNotInstalledWritesNothing) {
  XdgAutostartLoginItem item(locations(), std::nullopt);
  EXPECT_FALSE(item.runsFromInstalledLocation());
  const Result<void> outcome = item.registerItem();
  ASSERT_FALSE(outcome);
  EXPECT_THAT(outcome.error().message, HasSubstr("not installed"));
  EXPECT_FALSE(fs::exists(configHome()));
  const LaunchAtLoginState state = changeLaunchAtLogin(item, true);
  EXPECT_FALSE(state.enabled);
  EXPECT_EQ(state.notice, LaunchAtLoginNoticeKind::requiresAppBundle);
  EXPECT_EQ(state.noticeDetail, "");
}

TEST_F(XdgAutostartLoginItemTest, AnAutostartFolderThatCannotBeMadeGivesTheNotice) {
  testing::LogCapture log;
  writeFile(configHome() / "autostart", "a file where the folder belongs\n");
  XdgAutostartLoginItem item = installedItem();
  const LaunchAtLoginState state = changeLaunchAtLogin(item, true);
  EXPECT_FALSE(state.enabled);
  EXPECT_EQ(state.notice, LaunchAtLoginNoticeKind::changeFailed);
  // The notice names the file and the reason.
  EXPECT_EQ(state.noticeDetail, userEntry().string() + ": cannot create the folder: " +
                                    std::make_error_code(std::errc::not_a_directory).message());
  EXPECT_THAT(log.text(), HasSubstr("cannot create the folder"));
  EXPECT_EQ(readFile(configHome() / "autostart"), "a file where the folder belongs\n");
}

TEST_F(XdgAutostartLoginItemTest, AReadOnlyFolderGivesTheNoticeAndKeepsTheEntry) {
  testing::LogCapture log;
  XdgAutostartLoginItem item = installedItem();
  ASSERT_TRUE(item.registerItem());
  const std::string registered = readFile(userEntry());
  const fs::path folder = userEntry().parent_path();
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  {
    FolderPermissionsEnforced enforced;
    // Where this process keeps a privilege that writes anyway (capabilities it cannot drop),
    // there is no read-only folder to test with.
    if (std::ofstream(folder / "probe")) {
      fs::remove(folder / "probe");
      fs::permissions(folder, fs::perms::owner_all);
      GTEST_SKIP() << "this process writes into read-only folders";
    }
    // Switching off cannot remove the entry, so the switch stays on and says why.
    const LaunchAtLoginState state = changeLaunchAtLogin(item, false);
    EXPECT_TRUE(state.enabled);
    EXPECT_EQ(state.notice, LaunchAtLoginNoticeKind::changeFailed);
    EXPECT_EQ(state.noticeDetail, userEntry().string() + ": cannot remove: " +
                                      std::make_error_code(std::errc::permission_denied).message());
    EXPECT_THAT(log.text(), HasSubstr("cannot remove"));
    const Result<void> rewrite = item.registerItem();
    ASSERT_FALSE(rewrite);
    EXPECT_THAT(rewrite.error().message, HasSubstr("cannot create a temporary file"));
  }
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(readFile(userEntry()), registered);
  EXPECT_THAT(folderListing(folder), ::testing::ElementsAre("com.mistvale.app.desktop"));
}

TEST_F(XdgAutostartLoginItemTest, APathWithALineFeedIsRefused) {
  testing::LogCapture log;
  const fs::path oddProgram = root() / "odd\nExec=/bin/false" / "mistvale";
  installProgram(oddProgram);
  XdgAutostartLoginItem item(locations(), oddProgram);
  const LaunchAtLoginState state = changeLaunchAtLogin(item, true);
  EXPECT_FALSE(state.enabled);
  EXPECT_EQ(state.notice, LaunchAtLoginNoticeKind::changeFailed);
  EXPECT_THAT(state.noticeDetail, HasSubstr("control character; no entry written"));
  EXPECT_THAT(log.text(), HasSubstr("control character; no entry written"));
  EXPECT_FALSE(fs::exists(userEntry()));
}

// Paths that need the Exec line's quoting, each started by GLib from the entry written for it.
TEST_F(XdgAutostartLoginItemTest, GLibStartsWhatWasWrittenForAnyPath) {
  struct Case {
    const char* name;
    const char* folder;
  };
  constexpr Case kCases[] = {
      {"space", "My Apps"},
      {"double quote", "say \"cheese\""},
      {"dollar", "$HOME and ${PATH}"},
      {"percent", "100% snow %u %%"},
      {"backslash", "back\\slash\\\\"},
      {"backtick", "`id`"},
      {"single quote", "it's"},
      {"shell characters", "a;b|c&d<e>f~g*h?i#j(k)=l"},
      {"non-ASCII", "Schnée 雪景 ❄"},
      {"all at once", "$x \"%f\" `\\' 雪"},
  };
  ScopedEnvironment environment;
  // GLib would announce each launch on a session bus; there is none to reach here.
  environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root() / "no-bus").string());
  const fs::path probe = root() / "probe";
  environment.set(kProbeVariable, probe.string());

  int index = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path oddProgram = root() / "apps" / c.folder / "mistvale";
    installProgram(oddProgram);
    XdgAutostartLoginItem::Locations places = locations();
    places.configHome = root() / ("config-" + std::to_string(index++));
    XdgAutostartLoginItem item(places, oddProgram);
    const Result<void> outcome = item.registerItem();
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);

    const fs::path entry = item.userEntryPath();
    EXPECT_EQ(glibString(entry, "Type"), "Application");
    EXPECT_EQ(glibString(entry, "Name"), "Mistvale");
    EXPECT_EQ(glibString(entry, "X-GNOME-Autostart-enabled"), "true");
    EXPECT_EQ(glibString(entry, "TryExec"), oddProgram.string());
    fs::remove(probe);
    EXPECT_EQ(launchWithGLib(entry, probe), oddProgram.string()) << readFile(entry);

    // Once the program is gone, GLib drops the entry and the status says so.
    fs::remove(oddProgram);
    EXPECT_EQ(item.status(), LoginItemStatus::notFound);
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
    EXPECT_EQ(info, nullptr);
    if (info != nullptr) g_object_unref(info);
  }
}

// What systemd's autostart generator, which starts the autostart entries of a systemd user
// session, says and makes of the entries in `configHome`: its log lines, and the names of the
// units it generated.
struct GeneratorRun {
  std::string log;
  std::vector<std::string> units;
};

std::optional<GeneratorRun> runSystemdAutostartGenerator(const fs::path& configHome,
                                                         const fs::path& scratch) {
  const fs::path generator = "/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator";
  // It writes its units into the last of its three output folders.
  const fs::path units = scratch / "late";
  for (const char* name : {"normal", "early", "late", "no-system-entries"})
    fs::create_directories(scratch / name);
  const std::string configHomeSetting = "XDG_CONFIG_HOME=" + configHome.string();
  const std::string configDirsSetting =
      "XDG_CONFIG_DIRS=" + (scratch / "no-system-entries").string();
  std::vector<std::string> arguments = {generator.string(), (scratch / "normal").string(),
                                        (scratch / "early").string(), units.string()};
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  // Its log on standard error rather than the journal.
  std::string environment[] = {configHomeSetting, configDirsSetting, "SYSTEMD_LOG_TARGET=console",
                               "SYSTEMD_LOG_LEVEL=info", "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (std::string& setting : environment)
    envp.push_back(setting.data());
  envp.push_back(nullptr);
  gchar* output = nullptr;
  gchar* errors = nullptr;
  gint status = 0;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, argv.data(), envp.data(), G_SPAWN_DEFAULT, nullptr, nullptr, &output,
                    &errors, &status, &error)) {
    ADD_FAILURE() << "cannot run " << generator << ": " << error->message;
    g_error_free(error);
    return std::nullopt;
  }
  GeneratorRun run{.log = std::string(output) + errors, .units = folderListing(units)};
  g_free(output);
  g_free(errors);
  if (!g_spawn_check_wait_status(status, nullptr)) {
    ADD_FAILURE() << generator << " failed: " << run.log;
    return std::nullopt;
  }
  return run;
}

// Once the program is uninstalled, the entry left in the user's folder starts nothing at the
// next login and no session logs a failed start for it.
TEST_F(XdgAutostartLoginItemTest, AnEntryLeftByAnUninstalledProgramIsSkippedSilently) {
  XdgAutostartLoginItem item = installedItem();
  ASSERT_TRUE(item.registerItem());
  const std::optional<GeneratorRun> installed =
      runSystemdAutostartGenerator(configHome(), root() / "generator-installed");
  ASSERT_TRUE(installed);
  EXPECT_THAT(installed->units, ::testing::Contains(HasSubstr("com.mistvale.app")))
      << installed->log;

  fs::remove(program());
  EXPECT_EQ(item.status(), LoginItemStatus::notFound);
  const std::optional<GeneratorRun> uninstalled =
      runSystemdAutostartGenerator(configHome(), root() / "generator-uninstalled");
  ASSERT_TRUE(uninstalled);
  EXPECT_THAT(uninstalled->units, ::testing::IsEmpty());
  EXPECT_EQ(uninstalled->log, "");
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(userEntry().c_str());
  EXPECT_EQ(info, nullptr);
  if (info != nullptr) g_object_unref(info);

  // An entry without TryExec, as earlier versions wrote it, is the one the sessions complain of:
  // the check above would see it.
  writeFile(userEntry(), entryStarting(program()));
  const std::optional<GeneratorRun> untried =
      runSystemdAutostartGenerator(configHome(), root() / "generator-untried");
  ASSERT_TRUE(untried);
  EXPECT_THAT(untried->units, ::testing::IsEmpty());
  EXPECT_THAT(untried->log, HasSubstr(program().string()));
}

TEST(XdgAutostartLocations, ComeFromTheEnvironment) {
  ScopedEnvironment environment;
  environment.set("XDG_CONFIG_HOME", "/config/home");
  environment.set("XDG_CONFIG_DIRS", "/first:relative::/second");
  environment.set("HOME", "/home/someone");
  environment.set("PATH", "/usr/bin:/bin");
  auto locations = XdgAutostartLoginItem::systemLocations();
  ASSERT_TRUE(locations.has_value());
  EXPECT_EQ(locations->configHome, "/config/home");
  EXPECT_THAT(locations->configDirectories, ::testing::ElementsAre("/first", "/second"));
  EXPECT_THAT(locations->executableSearchPath, ::testing::ElementsAre("/usr/bin", "/bin"));

  environment.set("XDG_CONFIG_HOME", std::nullopt);
  environment.set("XDG_CONFIG_DIRS", std::nullopt);
  locations = XdgAutostartLoginItem::systemLocations();
  ASSERT_TRUE(locations.has_value());
  EXPECT_EQ(locations->configHome, "/home/someone/.config");
  EXPECT_THAT(locations->configDirectories, ::testing::ElementsAre("/etc/xdg"));

  environment.set("XDG_CONFIG_HOME", "relative/config");
  environment.set("HOME", std::nullopt);
  EXPECT_FALSE(XdgAutostartLoginItem::systemLocations().has_value());
}

}  // namespace
}  // namespace mistvale
