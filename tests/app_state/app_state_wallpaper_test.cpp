#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "app_state/app_state_rig.h"
#include "app_state/wallpaper_test_desk.h"
#include "core/app/app_state.h"
#include "support/log_capture.h"
#include "support/temporary_directory.h"
#include "wallpaper/wallpaper_fakes.h"

namespace mistvale {
namespace {

using testing::WallpaperTestDesk;

constexpr std::uint32_t kLeft = WallpaperTestDesk::kLeft;
constexpr std::uint32_t kRight = WallpaperTestDesk::kRight;

// An application state over fakes with two displays showing the user's own pictures; the main
// thread runs only when the test says so, and the paintings on the wallpaper service's queue
// wait while the gate is closed.
struct WallpaperHarness : WallpaperTestDesk, testing::AppStateRig {
  WallpaperHarness() : WallpaperTestDesk("mistvale-app-wallpaper") {
    workspace->journal = &journal;
  }

  AppState& make() {
    // Read only while the state is made.
    wallpaperEnvironment = std::make_unique<WallpaperEnvironment>(WallpaperTestDesk::environment());
    AppStateEnvironment stateEnvironment = AppStateRig::environment();
    stateEnvironment.wallpaper = wallpaperEnvironment.get();
    return AppStateRig::make(stateEnvironment);
  }
  // Waits for the preparations requested so far; their completions then wait on the main
  // thread.
  void prepare() {
    if (state && state->wallpaperService() != nullptr) {
      state->wallpaperService()->waitForPreparations();
    }
  }
  void runAll() {
    do {
      prepare();
    } while (executor.runPending() > 0);
  }

  std::unique_ptr<WallpaperEnvironment> wallpaperEnvironment;
};

TEST(AppStateWallpaper, ChosenPresetIsPreparedInTheBackgroundThenSetOnEveryScreen) {
  WallpaperHarness h;
  AppState& state = h.make();
  const auto actions = state.makePopoverActions({});
  h.gate.close();
  actions.onSelectWallpaper(WinterWallpaperPreset::cozyCabin);
  EXPECT_TRUE(state.isApplyingWallpaper());
  EXPECT_EQ(state.wallpaperNotice(), std::nullopt);
  h.gate.waitUntilBegun(1);
  EXPECT_EQ(h.executor.runPending(), 0u);  // nothing arrives while the picture is painted

  h.gate.open();
  h.prepare();
  EXPECT_TRUE(std::filesystem::exists(h.fileOf(WinterWallpaperPreset::cozyCabin)));
  // The desktop was asked on the queue; the record changes only on the main thread.
  EXPECT_EQ(h.workspace->calls.size(), 2u);
  EXPECT_TRUE(state.isApplyingWallpaper());
  EXPECT_EQ(state.activeWallpaper(), std::nullopt);

  EXPECT_EQ(h.executor.runPending(), 1u);  // the one completion
  h.runAll();
  EXPECT_EQ(h.paintings, 1);  // the set found the prepared file
  EXPECT_EQ(h.shownOn(kLeft), h.fileOf(WinterWallpaperPreset::cozyCabin));
  EXPECT_EQ(h.shownOn(kRight), h.fileOf(WinterWallpaperPreset::cozyCabin));
  EXPECT_FALSE(state.isApplyingWallpaper());
  EXPECT_EQ(state.activeWallpaper(), WinterWallpaperPreset::cozyCabin);
  EXPECT_TRUE(state.hasAppliedWallpaper());
  EXPECT_EQ(state.wallpaperNotice(), std::nullopt);
  const auto view = state.popoverViewState();
  EXPECT_EQ(view.activeWallpaper, WinterWallpaperPreset::cozyCabin);
  EXPECT_TRUE(view.hasAppliedWallpaper);
}

TEST(AppStateWallpaper, OnlyTheNewestRequestSetsAPicture) {
  WallpaperHarness h;
  AppState& state = h.make();
  h.gate.close();
  state.applyWallpaper(WinterWallpaperPreset::cozyCabin);
  state.applyWallpaper(WinterWallpaperPreset::auroraPeaks);
  // Both preparations run, in order; the older one sets nothing.
  h.gate.open();
  h.prepare();
  EXPECT_TRUE(std::filesystem::exists(h.fileOf(WinterWallpaperPreset::cozyCabin)));
  EXPECT_TRUE(std::filesystem::exists(h.fileOf(WinterWallpaperPreset::auroraPeaks)));
  h.runAll();
  ASSERT_EQ(h.workspace->calls.size(), 2u);
  for (const auto& call : h.workspace->calls) {
    EXPECT_EQ(call.file, h.fileOf(WinterWallpaperPreset::auroraPeaks));
  }
  EXPECT_EQ(state.activeWallpaper(), WinterWallpaperPreset::auroraPeaks);
  EXPECT_FALSE(state.isApplyingWallpaper());
}

TEST(AppStateWallpaper, DroppedCompletionLeavesTheNewerRequestApplying) {
  WallpaperHarness h;
  AppState& state = h.make();
  state.applyWallpaper(WinterWallpaperPreset::cozyCabin);
  h.prepare();  // the first request is set; its completion waits on the main thread
  h.gate.close();
  state.applyWallpaper(WinterWallpaperPreset::midnightPine);
  h.executor.runPending();  // the first completion arrives: dropped
  EXPECT_TRUE(state.isApplyingWallpaper());
  EXPECT_EQ(state.activeWallpaper(), std::nullopt);
  h.gate.open();
  h.runAll();
  EXPECT_FALSE(state.isApplyingWallpaper());
  EXPECT_EQ(state.activeWallpaper(), WinterWallpaperPreset::midnightPine);
}

TEST(AppStateWallpaper, RestoreCancelsAPreparationInFlight) {
  WallpaperHarness h;
  AppState& state = h.make();
  h.gate.close();
  state.applyWallpaper(WinterWallpaperPreset::cozyCabin);
  state.restoreWallpaper();
  EXPECT_TRUE(state.isApplyingWallpaper());  // until the desktop has answered
  EXPECT_EQ(state.wallpaperNotice(), std::nullopt);
  h.gate.open();
  h.runAll();
  EXPECT_FALSE(state.isApplyingWallpaper());
  EXPECT_TRUE(h.workspace->calls.empty());
  EXPECT_EQ(state.wallpaperNotice(), std::nullopt);
  EXPECT_FALSE(state.hasAppliedWallpaper());
}

TEST(AppStateWallpaper, FailuresEndInTheFailureNotice) {
  struct FailureCase {
    const char* name;
    bool failPainting;
    std::set<std::uint32_t> failingDisplays;
    std::optional<WinterWallpaperPreset> activeAfter;
    bool appliedAfter;
  };
  const FailureCase kCases[] = {
      {"painter fails", true, {}, std::nullopt, false},
      {"first screen refuses", false, {kLeft}, std::nullopt, false},
      {"both screens refuse", false, {kLeft, kRight}, std::nullopt, false},
      {"second screen refuses", false, {kRight}, WinterWallpaperPreset::auroraPeaks, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    testing::LogCapture log;
    WallpaperHarness h;
    h.failPainting = c.failPainting;
    h.workspace->failingDisplays = c.failingDisplays;
    AppState& state = h.make();
    state.applyWallpaper(WinterWallpaperPreset::auroraPeaks);
    h.runAll();
    EXPECT_FALSE(state.isApplyingWallpaper());
    EXPECT_EQ(state.wallpaperNotice(), MistvaleStringKey::wallpaperApplyFailedNotice);
    EXPECT_EQ(state.activeWallpaper(), c.activeAfter);
    EXPECT_EQ(state.hasAppliedWallpaper(), c.appliedAfter);
    EXPECT_THAT(log.text(), ::testing::HasSubstr("auroraPeaks wallpaper failed"));
    // A new request clears the notice.
    state.applyWallpaper(WinterWallpaperPreset::cozyCabin);
    EXPECT_EQ(state.wallpaperNotice(), std::nullopt);

    // The next launch reads the same stored state: Restore is offered only when a screen
    // really shows a winter picture.
    h.state.reset();
    AppState& relaunched = h.make();
    EXPECT_EQ(relaunched.hasAppliedWallpaper(), c.appliedAfter);
    EXPECT_EQ(relaunched.popoverViewState().hasAppliedWallpaper, c.appliedAfter);
    EXPECT_EQ(relaunched.activeWallpaper(), c.activeAfter);
  }
}

TEST(AppStateWallpaper, ScreenWhosePictureCannotBeBackedUpKeepsItAndTheNoticeSaysSo) {
  WallpaperHarness h;
  h.workspace->unreadableDisplays = {kRight};
  AppState& state = h.make();
  testing::LogCapture log;
  state.applyWallpaper(WinterWallpaperPreset::midnightPine);
  h.runAll();
  EXPECT_EQ(state.wallpaperNotice(), MistvaleStringKey::wallpaperOriginalNotKeptNotice);
  EXPECT_EQ(h.shownOn(kRight), h.rightPicture);
  EXPECT_EQ(h.shownOn(kLeft), h.fileOf(WinterWallpaperPreset::midnightPine));
  EXPECT_TRUE(state.hasAppliedWallpaper());
  EXPECT_THAT(log.text(), ::testing::HasSubstr("could not be recorded"));
  state.restoreWallpaper();
  h.runAll();
  EXPECT_EQ(h.shownOn(kLeft), h.leftPicture);
  EXPECT_EQ(h.shownOn(kRight), h.rightPicture);
}

TEST(AppStateWallpaper, StartRemovesTheTemporaryPicturesOfAKilledRun) {
  WallpaperHarness h;
  const auto cache = h.folder.path() / "cache";
  std::filesystem::create_directories(cache);
  const auto left = cache / ".mistvale-cozyCabin-2560x1600-v1.png.Qw3Er4.tmp";
  const auto finished = cache / "mistvale-cozyCabin-2560x1600-v1.png";
  std::ofstream(left) << "half a picture";
  std::ofstream(finished) << "a picture";
  h.make();
  EXPECT_FALSE(std::filesystem::exists(left));
  EXPECT_TRUE(std::filesystem::exists(finished));
}

TEST(AppStateWallpaper, RestoreNoticeSaysWhetherEveryPictureCameBack) {
  struct NoticeCase {
    const char* name;
    bool deleteRightPicture;
    bool disconnectRight;
    bool rightRefuses;
    std::optional<MistvaleStringKey> notice;
    bool appliedAfter;
  };
  const NoticeCase kCases[] = {
      {"all back", false, false, false, MistvaleStringKey::wallpaperRestoredNotice, false},
      // A picture deleted from its folder is gone for good: its backup is given up, once, and
      // the notice says that the other screens came back.
      {"one file deleted", true, false, false, MistvaleStringKey::wallpaperMissingOriginalNotice,
       false},
      {"one display away", false, true, false, MistvaleStringKey::wallpaperRestoredNotice, true},
      // The refused picture's backup stays, and with it the way back on the next restore.
      {"one display refuses", false, false, true, MistvaleStringKey::wallpaperMissingOriginalNotice,
       true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WallpaperHarness h;
    AppState& state = h.make();
    state.applyWallpaper(WinterWallpaperPreset::midnightPine);
    h.runAll();
    if (c.deleteRightPicture) std::filesystem::remove(h.rightPicture);
    if (c.disconnectRight) h.workspace->connected.erase(kRight);
    if (c.rightRefuses) h.workspace->failingDisplays = {kRight};
    state.makePopoverActions({}).onRestoreWallpaper();
    h.runAll();
    EXPECT_EQ(state.wallpaperNotice(), c.notice);
    EXPECT_EQ(state.activeWallpaper(), std::nullopt);
    EXPECT_EQ(state.hasAppliedWallpaper(), c.appliedAfter);
    EXPECT_EQ(h.shownOn(kLeft), h.leftPicture);
  }
}

TEST(AppStateWallpaper, QuitRestoresThePicturesBeforeTheOverlaysCloseWhenAsked) {
  for (const bool restoreOnQuit : {true, false}) {
    SCOPED_TRACE(restoreOnQuit);
    WallpaperHarness h;
    AppState& state = h.make();
    SnowSettings settings = state.settings();
    settings.restoreWallpaperOnQuit = restoreOnQuit;
    state.setSettings(settings);
    state.start();
    state.applyWallpaper(WinterWallpaperPreset::cozyCabin);
    h.runAll();
    h.journal.clear();
    state.shutdown();
    std::vector<std::string> order;
    for (const auto& line : h.journal) {
      if (line.starts_with("workspace.set") || line == "overlay.shutdown") order.push_back(line);
    }
    if (restoreOnQuit) {
      EXPECT_THAT(order,
                  ::testing::ElementsAre("workspace.set 7", "workspace.set 9", "overlay.shutdown"));
      EXPECT_EQ(h.shownOn(kLeft), h.leftPicture);
      EXPECT_FALSE(state.hasAppliedWallpaper());
    } else {
      EXPECT_THAT(order, ::testing::ElementsAre("overlay.shutdown"));
      EXPECT_EQ(h.shownOn(kLeft), h.fileOf(WinterWallpaperPreset::cozyCabin));
    }
  }
}

TEST(AppStateWallpaper, PreparationThatCompletesAfterShutdownDoesNothing) {
  WallpaperHarness h;
  AppState& state = h.make();
  state.start();
  h.gate.close();
  state.applyWallpaper(WinterWallpaperPreset::cozyCabin);
  h.gate.waitUntilBegun(1);
  // The painting ends while, or before, the shutdown waits for the queue.
  std::thread opener([&h] { h.gate.open(); });
  state.shutdown();
  opener.join();
  EXPECT_FALSE(state.isApplyingWallpaper());
  h.runAll();
  EXPECT_TRUE(h.workspace->calls.empty());
  EXPECT_EQ(state.wallpaperNotice(), std::nullopt);
  // And a request after shutdown is refused outright: nothing changes, nothing is prepared.
  int changes = 0;
  state.objectWillChange().connect([&changes] { ++changes; });
  const int paintingsBefore = h.paintings;
  state.applyWallpaper(WinterWallpaperPreset::cozyCabin);
  EXPECT_FALSE(state.isApplyingWallpaper());
  h.prepare();
  EXPECT_EQ(h.executor.runPending(), 0u);
  EXPECT_EQ(h.paintings, paintingsBefore);
  EXPECT_EQ(changes, 0);
}

TEST(AppStateWallpaper, CompletionAfterTheStateIsGoneDoesNothing) {
  WallpaperHarness h;
  h.gate.close();
  h.make().applyWallpaper(WinterWallpaperPreset::cozyCabin);
  h.gate.waitUntilBegun(1);
  // The painting ends while, or before, the destruction waits for it.
  std::thread opener([&h] { h.gate.open(); });
  h.state.reset();
  opener.join();
  h.runAll();
  EXPECT_TRUE(h.workspace->calls.empty());
}

TEST(AppStateWallpaper, StartsFromTheStoredWallpaperState) {
  WallpaperHarness h;
  h.defaults.values[std::string(WinterWallpaperManager::activePresetKey)] = "auroraPeaks";
  AppState& state = h.make();
  EXPECT_EQ(state.activeWallpaper(), WinterWallpaperPreset::auroraPeaks);
  EXPECT_TRUE(state.hasAppliedWallpaper());
  EXPECT_FALSE(state.isApplyingWallpaper());
}

}  // namespace
}  // namespace mistvale
