#include "core/settings/user_defaults_store.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "core/base/atomic_file_writer.h"
#include "core/base/log.h"
#include "core/settings/settings_storage.h"
#include "core/settings/snow_settings.h"
#include "support/killed_child.h"
#include "support/log_capture.h"
#include "support/temporary_directory.h"
#include "support/unprivileged_child.h"

namespace mistvale {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kSettingsKey = "com.mistvale.preferences.v1";

using testing::filesIn;
using testing::TemporaryDirectory;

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

TEST(UserDefaultsStore, MissingFileStartsEmptyAndWritesNothingUntilASet) {
  TemporaryDirectory folder;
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
  TemporaryDirectory folder;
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
  TemporaryDirectory folder;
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
  TemporaryDirectory folder;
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

// One bad settings file: how it is made, what the log says about it, and whether the store
// keeps it aside as soon as it is opened or only before the first save replaces it.
enum class KeptAside { whenOpened, beforeFirstSave };
struct BadFileCase {
  const char* name;
  std::function<void(const fs::path&)> make;
  // True when `entry` (the kept-aside name) is what make() created.
  std::function<bool(const fs::path&)> isWhatWasMade;
  std::string reason;
  KeptAside keptAside = KeptAside::whenOpened;
};

BadFileCase textCase(const char* name, std::string text, std::string reason,
                     KeptAside keptAside = KeptAside::whenOpened) {
  return {name, [text](const fs::path& path) { writeFile(path, text); },
          [text](const fs::path& entry) {
            return fs::is_regular_file(fs::symlink_status(entry)) && readFile(entry) == text;
          },
          std::move(reason), keptAside};
}

// A link is moved aside as a link; what it names is never read (nor could be, for a device).
BadFileCase linkCase(const char* name, fs::path target) {
  return {name, [target](const fs::path& path) { fs::create_symlink(target, path); },
          [target](const fs::path& entry) {
            std::error_code error;
            return fs::is_symlink(fs::symlink_status(entry)) &&
                   fs::read_symlink(entry, error) == target;
          },
          "not a regular file"};
}

std::string nested(std::string_view key, int depth) {
  return "{\"" + std::string(key) + "\": " + std::string(depth, '[') + std::string(depth, ']') +
         "}";
}

std::vector<BadFileCase> badFileCases() {
  const std::string valid = R"({"com.mistvale.preferences.v1": {"theme": "sakuraFrost"}})";
  return {
      textCase("truncated", valid.substr(0, valid.size() / 2), "not JSON"),
      textCase("garbage", "\x01\x02 not json at all", "not JSON"),
      textCase("empty", "", "empty"),
      textCase("array", "[1, 2, 3]", "not an object"),
      textCase("string", "\"text\"", "not an object"),
      // The JSON library copies and writes values recursively: such a file overflowed the
      // stack at every launch (in the record) or at the first save (under any other key).
      textCase("deep nesting in the record", nested(kSettingsKey, 100'000),
               "nested deeper than 64 levels"),
      textCase("deep nesting under another key", nested("other.key", 100'000),
               "nested deeper than 64 levels"),
      textCase("just past the nesting limit", nested("other.key", 64),
               "nested deeper than 64 levels"),
      // A valid file past the size limit: it took seconds to read and to rewrite.
      textCase("larger than the limit",
               R"({"other.key": ")" + std::string(UserDefaultsStore::kMaxFileSize, 'x') + "\"}",
               "larger than 4 MiB"),
      // Reading these never ended (/dev/zero, /dev/urandom) or never began (a FIFO).
      linkCase("link to /dev/zero", "/dev/zero"),
      linkCase("link to /dev/urandom", "/dev/urandom"),
      {"FIFO", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       [](const fs::path& entry) { return fs::is_fifo(fs::symlink_status(entry)); },
       "not a regular file"},
      {"folder", [](const fs::path& path) { fs::create_directory(path); },
       [](const fs::path& entry) { return fs::is_directory(fs::symlink_status(entry)); },
       "not a regular file"},
      // One wrongly typed field makes the whole record read as defaults, as the record's
      // reading rule says; the record itself is copied aside before a change replaces it.
      textCase("wrongly typed field",
               R"({"com.mistvale.preferences.v1": {"density": "high", "lightBrightness": 0.3, )"
               R"("christmasTreeEnabled": false}, "other.key": 7})",
               "density: expected a number", KeptAside::beforeFirstSave),
  };
}

std::vector<fs::path> keptAsideIn(const fs::path& folder) {
  std::vector<fs::path> kept;
  for (const auto& entry : filesIn(folder)) {
    if (entry.filename().string().starts_with("user-defaults.json" +
                                              std::string(UserDefaultsStore::kUnreadableSuffix))) {
      kept.push_back(entry);
    }
  }
  return kept;
}

// What a launch does with each bad file: the store opens it without crashing, hanging or
// reading without end, the settings read as the defaults with one log line that says why,
// and the first change is saved only after the bad file is kept aside where the user finds
// it.
TEST(UserDefaultsStore, UnreadableFileIsKeptAsideWithOneLogLine) {
  for (const auto& c : badFileCases()) {
    SCOPED_TRACE(c.name);
    TemporaryDirectory folder;
    const fs::path path = folder.path() / "user-defaults.json";
    c.make(path);

    testing::LogCapture log;
    UserDefaultsStore store(path);
    SettingsStorage storage(store);
    EXPECT_EQ(storage.load(), SnowSettings{});
    EXPECT_EQ(log.count(), 1u) << log.text();
    EXPECT_NE(log.text().find(c.reason), std::string::npos) << log.text();
    if (c.keptAside == KeptAside::whenOpened) {
      EXPECT_FALSE(store.value(kSettingsKey).has_value());
      ASSERT_TRUE(store.keptAsidePath().has_value());
      const fs::path aside = *store.keptAsidePath();
      EXPECT_EQ(keptAsideIn(folder.path()), std::vector<fs::path>{aside});
      EXPECT_TRUE(c.isWhatWasMade(aside));
      EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
      EXPECT_NE(log.text().find(path.string()), std::string::npos) << log.text();
      EXPECT_NE(log.text().find(aside.string()), std::string::npos) << log.text();
    } else {
      // Nothing is moved or copied while nothing is saved.
      EXPECT_FALSE(store.keptAsidePath().has_value());
      EXPECT_TRUE(keptAsideIn(folder.path()).empty());
      EXPECT_TRUE(c.isWhatWasMade(path));
    }

    // The next change writes a fresh file, and the kept copy holds what was there.
    SnowSettings changed;
    changed.density = 0.3;
    storage.save(changed);
    const auto kept = keptAsideIn(folder.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(c.isWhatWasMade(kept.front()));
    if (c.keptAside == KeptAside::beforeFirstSave) {
      EXPECT_NE(log.text().find(kept.front().string()), std::string::npos) << log.text();
    }
    const auto onDisk = UserDefaultsStore::parseText(readFile(path));
    ASSERT_TRUE(onDisk.has_value()) << onDisk.error().message;
    ASSERT_TRUE(onDisk->contains(kSettingsKey));
    EXPECT_EQ(SnowSettings::decode(onDisk->at(kSettingsKey)).value(), changed);
    // Keys of other versions survive the save of a file that was read.
    if (c.keptAside == KeptAside::beforeFirstSave) {
      EXPECT_EQ(onDisk->at("other.key"), 7);
    }
  }
}

TEST(UserDefaultsStore, BracketsInsideStringsAreNotNesting) {
  const std::string deepText(1000, '[');
  const std::string text = R"({"a": ")" + deepText + R"(", "b": "\"[[[\\", "c": [[{"d": [1]}]]})";
  const auto parsed = UserDefaultsStore::parseText(text);
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
  EXPECT_EQ(parsed->at("a"), deepText);
  EXPECT_EQ(parsed->at("b"), "\"[[[\\");

  const auto limit =
      UserDefaultsStore::parseText(nested("k", UserDefaultsStore::kMaxNestingDepth - 1));
  EXPECT_TRUE(limit.has_value());
}

TEST(UserDefaultsStore, WriteThatWouldPassTheSizeLimitIsRefused) {
  TemporaryDirectory folder;
  const fs::path path = folder.path() / "user-defaults.json";
  UserDefaultsStore store(path);
  ASSERT_TRUE(store.setValue(kSettingsKey, nlohmann::json{{"density", 0.5}}));
  const std::string before = readFile(path);
  const auto written =
      store.setValue("other.key", std::string(UserDefaultsStore::kMaxFileSize, 'x'));
  ASSERT_FALSE(written.has_value());
  EXPECT_NE(written.error().message.find("larger than 4 MiB"), std::string::npos);
  EXPECT_FALSE(store.value("other.key").has_value());
  EXPECT_EQ(readFile(path), before);
}

// The folder without access is tried by the unprivileged user "nobody" in a child process
// (see unprivileged_child.h); the folder belongs to that user, who can mend its mode.
TEST(UserDefaultsStoreDeathTest, FolderWithoutAccessGivesDefaultsAndNoSavingUntilItIsMended) {
  using testing::failChild;
  TemporaryDirectory folder;
  const fs::path settingsFolder = folder.path() / "mistvale";
  const fs::path path = settingsFolder / "user-defaults.json";
  const std::string stored = R"({"com.mistvale.preferences.v1": {"density": 0.25}})";
  fs::create_directory(settingsFolder);
  writeFile(path, stored);
  if (testing::dropsToNobody()) {
    fs::permissions(folder.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    ASSERT_EQ(::chown(settingsFolder.c_str(), testing::kNobody, testing::kNobody), 0);
    ASSERT_EQ(::chown(path.c_str(), testing::kNobody, testing::kNobody), 0);
  }
  fs::permissions(settingsFolder, fs::perms::none);

  const auto child = [&] {
    const auto fail = failChild;
    testing::becomeNobodyInChild();
    testing::LogCapture log;
    UserDefaultsStore store(path);
    if (store.isWritable()) fail("the store is writable");
    if (store.value(kSettingsKey).has_value()) fail("a value was read");
    if (log.count() != 1 || log.text().find("Permission denied") == std::string::npos)
      fail("log: " + log.text());
    if (store.setValue(kSettingsKey, nlohmann::json::object())) fail("a write went through");
    // Once the folder is mended, the stored file is read before the next write.
    ::chmod(settingsFolder.c_str(), 0700);
    if (!store.setValue("other.key", 1)) fail("no write after the folder was mended");
    if (store.value(kSettingsKey) != nlohmann::json{{"density", 0.25}}) fail("lost the record");
    testing::passChild();
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), testing::kChildPassed);
  std::error_code error;
  fs::permissions(settingsFolder, fs::perms::owner_all, error);
}

// A start that runs out of file descriptors cannot open the settings file: the file may be
// whole, so it stays where it is, byte for byte, and no change replaces it until it is read.
// The descriptors run out in a child process, whose limit is lowered and then filled.
TEST(UserDefaultsStoreDeathTest, FileThatCannotBeOpenedStaysWhereItIs) {
  using testing::failChild;
  TemporaryDirectory folder;
  const fs::path path = folder.path() / "user-defaults.json";
  const std::string stored = R"({"com.mistvale.preferences.v1": {"density": 0.25}})";
  writeFile(path, stored);

  const auto child = [&] {
    const auto fail = failChild;
    // UBSan opens a pipe the first time it checks a call on a type: each type the child uses
    // is met once before the descriptors run out.
    {
      testing::LogCapture warmUp;
      UserDefaultsStore missing(folder.path() / "missing.json");
      (void)missing.value(kSettingsKey);
      logInfo("the types are met");
    }
    testing::LogCapture log;
    const rlimit few{.rlim_cur = 64, .rlim_max = 64};
    if (::setrlimit(RLIMIT_NOFILE, &few) != 0) fail("setrlimit");
    std::vector<int> filled;
    for (int fd = ::dup(STDERR_FILENO); fd >= 0; fd = ::dup(STDERR_FILENO))
      filled.push_back(fd);
    UserDefaultsStore store(path);
    const bool writable = store.isWritable();
    const bool refused = !store.setValue(kSettingsKey, nlohmann::json::object());
    for (const int fd : filled)
      ::close(fd);
    if (writable) fail("the store is writable");
    if (!refused) fail("a write went through");
    if (store.keptAsidePath() || keptAsideIn(folder.path()).size() != 0) fail("moved aside");
    if (readFile(path) != stored) fail("the file changed");
    if (log.count() != 1 || log.text().find("Too many open files") == std::string::npos)
      fail("log: " + log.text());
    // With descriptors free again, the next change reads the file first and keeps its values.
    if (!store.setValue("other.key", 1)) fail("no write once descriptors were free");
    if (store.value(kSettingsKey) != nlohmann::json{{"density", 0.25}}) fail("lost the record");
    testing::passChild();
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), testing::kChildPassed);
}

TEST(UserDefaultsStore, SecondUnreadableFileInTheSameSecondGetsItsOwnName) {
  TemporaryDirectory folder;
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
  TemporaryDirectory folder;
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
  TemporaryDirectory folder;
  const fs::path path = folder.path() / "user-defaults.json";
  writeFile(path, R"({"k": 1})");
  // An earlier version's leftover, a killed writer's, and one that another instance is writing.
  writeFile(folder.path() / "user-defaults.json.tmp-abc123", R"({"k": )");
  writeFile(folder.path() / ".user-defaults.json.Ab12Cd.tmp", R"({"k": )");
  auto living = AtomicFileWriter::create(path, S_IRUSR | S_IWUSR);
  ASSERT_TRUE(living.has_value()) << living.error().message;
  writeFile(folder.path() / "unrelated.tmp-abc123", "keep");
  writeFile(folder.path() / ".unrelated.json.Ab12Cd.tmp", "keep");
  UserDefaultsStore store(path);
  EXPECT_EQ(store.value("k"), nlohmann::json(1));
  std::vector<fs::path> kept{folder.path() / ".unrelated.json.Ab12Cd.tmp", living->path(),
                             folder.path() / "unrelated.tmp-abc123", path};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(filesIn(folder.path()), kept);
}

// A settings file kept with the user's dotfiles is a link: saves replace the file it leads to,
// the link stays, the next start reads the saved values through it, and a killed writer's
// leftover beside the real file is cleaned at the start.
TEST(UserDefaultsStore, SettingsFileBehindALinkStaysALink) {
  TemporaryDirectory folder;
  const fs::path dotfiles = folder.path() / "dotfiles";
  const fs::path config = folder.path() / "config";
  fs::create_directories(dotfiles);
  fs::create_directories(config);
  const fs::path real = dotfiles / "mistvale.json";
  const fs::path path = config / "user-defaults.json";
  writeFile(real, R"({"kept.key": "theirs"})");
  fs::create_symlink("../dotfiles/mistvale.json", path);
  const fs::path leftover = dotfiles / ".mistvale.json.Ab12Cd.tmp";
  writeFile(leftover, "{");

  testing::LogCapture log;
  {
    UserDefaultsStore store(path);
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_EQ(store.value("kept.key"), nlohmann::json("theirs"));
    ASSERT_TRUE(store.setValue(kSettingsKey, nlohmann::json{{"density", 0.5}}));
  }
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path)));
  EXPECT_EQ(fs::read_symlink(path), "../dotfiles/mistvale.json");
  EXPECT_EQ(filesIn(config), std::vector<fs::path>{path});
  EXPECT_EQ(filesIn(dotfiles), std::vector<fs::path>{real});
  EXPECT_NE(log.text().find("writing through it to"), std::string::npos) << log.text();

  UserDefaultsStore reopened(path);
  EXPECT_EQ(reopened.value(kSettingsKey), (nlohmann::json{{"density", 0.5}}));
  EXPECT_EQ(reopened.value("kept.key"), nlohmann::json("theirs"));
}

TEST(UserDefaultsStore, ReaderOnAnotherThreadSeesOnlyWholeValues) {
  TemporaryDirectory folder;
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
  TemporaryDirectory folder;
  const fs::path path = folder.path() / "user-defaults.json";
  // A large neighbouring value makes each write long enough to be interrupted part-way.
  const std::string padding(64 * 1024, 'x');
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    // Let a different number of saves complete each round before the kill.
    ASSERT_TRUE(
        testing::killChildAfterSteps(3 + round * 5, [&](const testing::ChildProgress& progress) {
          UserDefaultsStore store(path);
          for (int i = 0;; ++i) {
            SnowSettings settings;
            settings.density = (i % 100) / 100.0;
            if (!store.setValue("padding", padding)) ::_exit(2);
            if (!store.setValue(kSettingsKey, settings.encode().value())) ::_exit(3);
            progress.stepDone();
          }
        }));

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
