#include "core/settings/user_defaults_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/settings/snow_settings.h"
#include "support/log_capture.h"

namespace mistvale {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kSettingsKey = "com.mistvale.preferences.v1";

// A fresh folder per test, removed afterwards.
class TemporaryFolder {
public:
  TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "mistvale-defaults-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TemporaryFolder() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  [[nodiscard]] const fs::path& path() const { return path_; }

private:
  fs::path path_;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::vector<fs::path> filesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(UserDefaultsStore, MissingFileStartsEmptyAndWritesNothingUntilASet) {
  TemporaryFolder folder;
  const fs::path path = folder.path() / "mistvale" / "user-defaults.json";
  testing::LogCapture log;
  UserDefaultsStore store(path);
  EXPECT_FALSE(store.value(kSettingsKey).has_value());
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(store.isWritable());
  EXPECT_FALSE(store.keptAsidePath().has_value());
  EXPECT_EQ(log.count(), 0u);
}

TEST(UserDefaultsStore, ValuesSurviveReopeningAndOtherKeysAreKept) {
  TemporaryFolder folder;
  const fs::path path = folder.path() / "mistvale" / "user-defaults.json";
  {
    UserDefaultsStore store(path);
    ASSERT_TRUE(store.setValue("other.key", nlohmann::json{{"flag", true}}));
    ASSERT_TRUE(store.setValue(kSettingsKey, nlohmann::json{{"density", 0.25}}));
    ASSERT_TRUE(store.setValue(kSettingsKey, nlohmann::json{{"density", 0.5}}));
  }
  UserDefaultsStore reopened(path);
  EXPECT_EQ(reopened.value(kSettingsKey), (nlohmann::json{{"density", 0.5}}));
  EXPECT_EQ(reopened.value("other.key"), (nlohmann::json{{"flag", true}}));

  const auto onDisk = nlohmann::json::parse(readFile(path), nullptr, false);
  ASSERT_TRUE(onDisk.is_object());
  EXPECT_EQ(onDisk.size(), 2u);
  // The settings may hold nothing secret, but they are the user's own: not world-readable.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // Only the file itself is left: no temporary file survives a completed write.
  EXPECT_EQ(filesIn(path.parent_path()), std::vector<fs::path>{path});
}

TEST(UserDefaultsStore, RemovedKeyIsGoneAfterReopeningAndOtherKeysStay) {
  TemporaryFolder folder;
  const fs::path path = folder.path() / "mistvale" / "user-defaults.json";
  {
    UserDefaultsStore store(path);
    ASSERT_TRUE(store.setValue("other.key", 1));
    ASSERT_TRUE(store.setValue(kSettingsKey, nlohmann::json{{"density", 0.5}}));
    ASSERT_TRUE(store.removeValue(kSettingsKey));
    EXPECT_FALSE(store.value(kSettingsKey).has_value());
    // Removing an absent key succeeds and leaves the file as it is.
    const auto before = readFile(path);
    ASSERT_TRUE(store.removeValue("never.stored"));
    EXPECT_EQ(readFile(path), before);
  }
  UserDefaultsStore reopened(path);
  EXPECT_FALSE(reopened.value(kSettingsKey).has_value());
  EXPECT_EQ(reopened.value("other.key"), nlohmann::json(1));
  const auto onDisk = nlohmann::json::parse(readFile(path), nullptr, false);
  ASSERT_TRUE(onDisk.is_object());
  EXPECT_FALSE(onDisk.contains(kSettingsKey));
}

TEST(UserDefaultsStore, HoldsTheSettingsRecordAsItsJsonForm) {
  TemporaryFolder folder;
  const fs::path path = folder.path() / "user-defaults.json";
  SnowSettings settings;
  settings.theme = SnowTheme::auroraNight;
  settings.appLanguage = AppLanguage::zhHans;
  {
    UserDefaultsStore store(path);
    ASSERT_TRUE(store.setValue(kSettingsKey, settings.encode().value()));
  }
  UserDefaultsStore reopened(path);
  const auto stored = reopened.value(kSettingsKey);
  ASSERT_TRUE(stored.has_value());
  const auto decoded = SnowSettings::decode(*stored);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded.value(), settings);
}

struct UnreadableCase {
  const char* name;
  std::string text;
  const char* reason;
};

TEST(UserDefaultsStore, UnreadableFileIsKeptAsideWithOneLogLine) {
  const std::string valid = R"({"com.mistvale.preferences.v1": {"theme": "sakuraFrost"}})";
  const UnreadableCase cases[] = {
      {"truncated", valid.substr(0, valid.size() / 2), "not JSON"},
      {"garbage", "\x01\x02 not json at all", "not JSON"},
      {"empty", "", "empty"},
      {"array", "[1, 2, 3]", "not an object"},
      {"string", "\"text\"", "not an object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder;
    const fs::path path = folder.path() / "user-defaults.json";
    writeFile(path, c.text);

    testing::LogCapture log;
    UserDefaultsStore store(path);
    EXPECT_FALSE(store.value(kSettingsKey).has_value());
    ASSERT_TRUE(store.keptAsidePath().has_value());
    const fs::path aside = *store.keptAsidePath();
    EXPECT_EQ(aside.parent_path(), path.parent_path());
    EXPECT_TRUE(aside.filename().string().starts_with(
        "user-defaults.json" + std::string(UserDefaultsStore::kUnreadableSuffix)));
    EXPECT_EQ(readFile(aside), c.text);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(log.count(), 1u);
    EXPECT_NE(log.text().find(path.string()), std::string::npos) << log.text();
    EXPECT_NE(log.text().find(c.reason), std::string::npos) << log.text();
    EXPECT_NE(log.text().find(aside.string()), std::string::npos) << log.text();

    // The next change writes a fresh file and leaves the kept copy alone.
    ASSERT_TRUE(store.setValue(kSettingsKey, nlohmann::json{{"density", 0.3}}));
    EXPECT_EQ(readFile(aside), c.text);
    EXPECT_TRUE(nlohmann::json::parse(readFile(path), nullptr, false).is_object());
  }
}

TEST(UserDefaultsStore, SecondUnreadableFileInTheSameSecondGetsItsOwnName) {
  TemporaryFolder folder;
  const fs::path path = folder.path() / "user-defaults.json";
  testing::LogCapture log;
  writeFile(path, "{");
  UserDefaultsStore first(path);
  writeFile(path, "[");
  UserDefaultsStore second(path);
  ASSERT_TRUE(first.keptAsidePath() && second.keptAsidePath());
  EXPECT_NE(*first.keptAsidePath(), *second.keptAsidePath());
  EXPECT_EQ(readFile(*first.keptAsidePath()), "{");
  EXPECT_EQ(readFile(*second.keptAsidePath()), "[");
}

TEST(UserDefaultsStore, UnreadableFileThatCannotBeMovedIsNeverOverwritten) {
  // Files of the proc file system cannot be renamed, by root either.
  const fs::path path = "/proc/version";
  const std::string before = readFile(path);
  ASSERT_FALSE(before.empty());
  testing::LogCapture log;
  UserDefaultsStore store(path);
  EXPECT_FALSE(store.isWritable());
  EXPECT_FALSE(store.keptAsidePath().has_value());
  EXPECT_EQ(log.count(), 1u);
  EXPECT_NE(log.text().find("could not be moved aside"), std::string::npos) << log.text();

  const auto written = store.setValue(kSettingsKey, nlohmann::json::object());
  ASSERT_FALSE(written.has_value());
  EXPECT_NE(written.error().message.find("not written"), std::string::npos);
  EXPECT_FALSE(store.value(kSettingsKey).has_value());
}

TEST(UserDefaultsStore, FailedWriteKeepsThePreviousValues) {
  TemporaryFolder folder;
  // The store's folder would have to be created where a plain file stands.
  const fs::path blocker = folder.path() / "blocker";
  writeFile(blocker, "x");
  testing::LogCapture log;
  UserDefaultsStore store(blocker / "user-defaults.json");
  EXPECT_TRUE(store.isWritable());
  EXPECT_EQ(log.count(), 0u) << log.text();
  const auto written = store.setValue(kSettingsKey, nlohmann::json{{"density", 0.1}});
  ASSERT_FALSE(written.has_value());
  EXPECT_NE(written.error().message.find("UserDefaultsStore::setValue()"), std::string::npos);
  EXPECT_FALSE(store.value(kSettingsKey).has_value());
}

TEST(UserDefaultsStore, LeftoverTemporaryFilesAreRemovedWhenOpened) {
  TemporaryFolder folder;
  const fs::path path = folder.path() / "user-defaults.json";
  writeFile(path, R"({"k": 1})");
  writeFile(folder.path() / "user-defaults.json.tmp-abc123", R"({"k": )");
  writeFile(folder.path() / "unrelated.tmp-abc123", "keep");
  UserDefaultsStore store(path);
  EXPECT_EQ(store.value("k"), nlohmann::json(1));
  EXPECT_EQ(filesIn(folder.path()),
            (std::vector<fs::path>{folder.path() / "unrelated.tmp-abc123", path}));
}

TEST(UserDefaultsStore, ReaderOnAnotherThreadSeesOnlyWholeValues) {
  TemporaryFolder folder;
  UserDefaultsStore store(folder.path() / "user-defaults.json");
  ASSERT_TRUE(store.setValue("pair", nlohmann::json{{"a", 0}, {"b", 0}}));
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done.load()) {
      const auto pair = store.value("pair");
      if (!pair || (*pair)["a"] != (*pair)["b"]) torn.fetch_add(1);
    }
  });
  for (int i = 1; i <= 50; ++i) {
    ASSERT_TRUE(store.setValue("pair", nlohmann::json{{"a", i}, {"b", i}}));
  }
  done.store(true);
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(store.value("pair"), (nlohmann::json{{"a", 50}, {"b", 50}}));
}

// A child process saves as fast as it can and is killed without warning after a varying
// number of completed saves; the file it leaves must always read back as a settings record.
TEST(UserDefaultsStore, KillDuringBurstOfSavesNeverLeavesAnUnreadableFile) {
  TemporaryFolder folder;
  const fs::path path = folder.path() / "user-defaults.json";
  // A large neighbouring value makes each write long enough to be interrupted part-way.
  const std::string padding(64 * 1024, 'x');
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(progress[0]);
      UserDefaultsStore store(path);
      for (int i = 0;; ++i) {
        SnowSettings settings;
        settings.density = (i % 100) / 100.0;
        if (!store.setValue("padding", padding)) ::_exit(2);
        if (!store.setValue(kSettingsKey, settings.encode().value())) ::_exit(3);
        const char tick = 1;
        if (::write(progress[1], &tick, 1) != 1) ::_exit(4);
      }
    }
    ::close(progress[1]);
    // Let a different number of saves complete each round before the kill.
    for (int seen = 0; seen < 3 + round * 5;) {
      char tick;
      const ssize_t count = ::read(progress[0], &tick, 1);
      if (count == 1) ++seen;
      if (count == 0) break;
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(progress[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself: " << status;

    testing::LogCapture log;
    UserDefaultsStore reopened(path);
    EXPECT_FALSE(reopened.keptAsidePath().has_value()) << log.text();
    const auto stored = reopened.value(kSettingsKey);
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(SnowSettings::decode(*stored).has_value());
    EXPECT_EQ(filesIn(folder.path()), std::vector<fs::path>{path});
  }
}

}  // namespace
}  // namespace mistvale
