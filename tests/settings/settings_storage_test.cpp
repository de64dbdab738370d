#include "core/settings/settings_storage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "core/settings/user_defaults_store.h"
#include "support/killed_child.h"
#include "support/log_capture.h"
#include "support/temporary_directory.h"

namespace mistvale {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kKey = SettingsStorage::kKey;

SnowSettings withDensity(double density) {
  SnowSettings settings;
  settings.density = density;
  return settings;
}

// Records every write; a write can be held at a gate until the test opens it, which shows
// what the main thread does while the writer is busy.
class GatedDefaults final : public UserDefaults {
public:
  std::optional<nlohmann::json> value(std::string_view key) const override {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(std::string(key));
    if (found == values_.end()) return std::nullopt;
    return found->second;
  }
  Result<void> setValue(std::string_view key, nlohmann::json value) override {
    std::unique_lock lock(mutex_);
    ++entered_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return gateOpen_; });
    written_.push_back(SnowSettings::decode(value).value());
    if (failWrites_) return makeError("GatedDefaults: write refused");
    values_[std::string(key)] = std::move(value);
    return {};
  }
  Result<void> keepCopyAside(std::string_view) override { return {}; }

  void closeGate() {
    std::lock_guard lock(mutex_);
    gateOpen_ = false;
  }
  void openGate() {
    {
      std::lock_guard lock(mutex_);
      gateOpen_ = true;
    }
    changed_.notify_all();
  }
  void failWrites(bool fail = true) {
    std::lock_guard lock(mutex_);
    failWrites_ = fail;
  }
  // Blocks until `count` writes have begun.
  void waitForWritesBegun(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return entered_ >= count; });
  }
  std::vector<SnowSettings> written() const {
    std::lock_guard lock(mutex_);
    return written_;
  }

private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, nlohmann::json> values_;
  std::vector<SnowSettings> written_;
  int entered_ = 0;
  bool gateOpen_ = true;
  bool failWrites_ = false;
};

TEST(SettingsStorage, BackgroundSavesDoNotWaitForTheDiskAndTheNewestRecordWins) {
  GatedDefaults defaults;
  SettingsStorage storage(defaults, SaveMode::background);
  defaults.closeGate();
  storage.save(withDensity(0.01));
  defaults.waitForWritesBegun(1);
  // The writer is held inside its first write; a whole slider drag still goes through.
  for (int i = 2; i <= 100; ++i)
    storage.save(withDensity(i / 100.0));
  defaults.openGate();
  storage.flush();
  // The burst became one more write, of the last record.
  EXPECT_EQ(defaults.written(), (std::vector<SnowSettings>{withDensity(0.01), withDensity(1.0)}));
  EXPECT_EQ(SnowSettings::decode(*defaults.value(kKey)).value(), withDensity(1.0));
}

TEST(SettingsStorage, EachModeWritesTheLastRecordByFlushOrDestruction) {
  struct Case {
    const char* name;
    SaveMode mode;
    bool flush;
  };
  const Case cases[] = {
      {"immediate", SaveMode::immediate, false},
      {"background, flushed", SaveMode::background, true},
      {"background, destroyed", SaveMode::background, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GatedDefaults defaults;
    {
      SettingsStorage storage(defaults, c.mode);
      for (int i = 1; i <= 50; ++i)
        storage.save(withDensity(i / 100.0));
      if (c.flush) {
        storage.flush();
        EXPECT_EQ(SnowSettings::decode(*defaults.value(kKey)).value(), withDensity(0.5));
      }
    }
    EXPECT_EQ(SnowSettings::decode(*defaults.value(kKey)).value(), withDensity(0.5));
    EXPECT_EQ(defaults.written().back(), withDensity(0.5));
  }
}

TEST(SettingsStorage, BackgroundWriteFailureIsLoggedOnce) {
  GatedDefaults defaults;
  defaults.failWrites();
  testing::LogCapture log;
  SettingsStorage storage(defaults, SaveMode::background);
  for (int i = 0; i < 20; ++i) {
    storage.save(withDensity(i / 100.0));
    storage.flush();
  }
  EXPECT_EQ(defaults.written().size(), 20u);
  EXPECT_EQ(log.count(), 1u) << log.text();
  EXPECT_NE(log.text().find("write refused"), std::string::npos) << log.text();
}

TEST(SettingsStorage, WritesThatStartOrStopFailingAreReportedOnce) {
  GatedDefaults defaults;
  SettingsStorage storage(defaults, SaveMode::background);
  std::mutex mutex;
  std::vector<bool> reports;
  // Called on whichever thread wrote (the writer, or flush()'s caller when it wrote first).
  storage.setSaveStatusHandler([&](bool saved) {
    std::lock_guard lock(mutex);
    reports.push_back(saved);
  });
  const auto saveAndFlush = [&](double density) {
    storage.save(withDensity(density));
    storage.flush();
  };
  testing::LogCapture log;
  saveAndFlush(0.1);  // succeeds, as before: nothing to report
  defaults.failWrites();
  saveAndFlush(0.2);
  saveAndFlush(0.3);
  defaults.failWrites(false);
  saveAndFlush(0.4);
  saveAndFlush(0.5);
  std::lock_guard lock(mutex);
  EXPECT_EQ(reports, (std::vector<bool>{false, true}));
}

// A child process drags a slider through the background writer as fast as it can and is
// killed without warning at a different moment each round; the file must always read back
// as one of the records it saved.
TEST(SettingsStorage, KillDuringBackgroundSavesLeavesOneOfTheValuesWritten) {
  mistvale::testing::TemporaryDirectory folder;
  const fs::path path = folder.path() / "user-defaults.json";
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(
        testing::killChildAfterSteps(20 + round * 37, [&](const testing::ChildProgress& progress) {
          UserDefaultsStore store(path);
          SettingsStorage storage(store, SaveMode::background);
          for (int i = 0;; ++i) {
            storage.save(withDensity((i % 1000) / 1000.0));
            // Every tenth save waits for the disk, so that kills land in and between writes.
            if (i % 10 == 0) storage.flush();
            progress.stepDone();
          }
        }));

    testing::LogCapture log;
    UserDefaultsStore reopened(path);
    EXPECT_FALSE(reopened.keptAsidePath().has_value()) << log.text();
    const auto stored = reopened.value(kKey);
    ASSERT_TRUE(stored.has_value());
    const auto decoded = SnowSettings::decode(*stored);
    ASSERT_TRUE(decoded.has_value());
    const double thousandths = decoded->density * 1000.0;
    EXPECT_DOUBLE_EQ(thousandths, std::round(thousandths)) << decoded->density;
    EXPECT_EQ(*decoded, withDensity(std::round(thousandths) / 1000.0));
  }
}

}  // namespace
}  // namespace mistvale
