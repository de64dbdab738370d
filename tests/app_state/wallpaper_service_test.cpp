#include "core/app/wallpaper_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "app_state/wallpaper_test_desk.h"
#include "support/log_capture.h"
#include "support/runtime/manual_executor.h"
#include "support/temporary_directory.h"
#include "wallpaper/wallpaper_fakes.h"

namespace mistvale {
namespace {

using testing::WallpaperTestDesk;

constexpr std::uint32_t kLeft = WallpaperTestDesk::kLeft;
constexpr std::uint32_t kRight = WallpaperTestDesk::kRight;

// User defaults in memory that count the reads of each key.
class ReadCountingDefaults final : public UserDefaults {
public:
  std::optional<nlohmann::json> value(std::string_view key) const override {
    std::lock_guard lock(mutex_);
    ++reads_[std::string(key)];
    const auto found = values_.find(std::string(key));
    if (found == values_.end() || found->second.is_null()) return std::nullopt;
    return found->second;
  }
  Result<void> setValue(std::string_view key, nlohmann::json value) override {
    std::lock_guard lock(mutex_);
    values_[std::string(key)] = std::move(value);
    return {};
  }
  Result<void> keepCopyAside(std::string_view) override { return {}; }

  [[nodiscard]] int reads(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto found = reads_.find(std::string(key));
    return found == reads_.end() ? 0 : found->second;
  }

private:
  mutable std::mutex mutex_;
  std::map<std::string, nlohmann::json> values_;
  mutable std::map<std::string, int> reads_;
};

// A service over an in-memory desktop of two displays showing the user's own pictures; the
// main thread runs only when the test says so, and paintings wait while the gate is closed.
struct ServiceHarness : WallpaperTestDesk {
  ServiceHarness() : WallpaperTestDesk("mistvale-wallpaper-service") {}

  WallpaperService& make() {
    service = std::make_unique<WallpaperService>(environment(), defaults, executor);
    service->onStateWillChange = [this] {
      ++changes;
      // The observer is told before the record changes.
      recordBeforeChange = service->state();
    };
    return *service;
  }
  void runAll() {
    do {
      if (service) service->waitForPreparations();
    } while (executor.runPending() > 0);
  }

  ReadCountingDefaults defaults;
  ManualExecutor executor;
  int changes = 0;
  std::optional<WallpaperServiceState> recordBeforeChange;
  std::unique_ptr<WallpaperService> service;
};

// Passes every call to the in-memory desktop and notes the thread that made it.
class ThreadNotingWorkspace final : public WallpaperWorkspaceProtocol {
public:
  explicit ThreadNotingWorkspace(std::shared_ptr<WallpaperWorkspaceProtocol> desktop)
      : desktop_(std::move(desktop)) {}

  std::vector<WallpaperScreenInfo> connectedScreens() override {
    note();
    return desktop_->connectedScreens();
  }
  std::optional<std::filesystem::path> desktopImageURL(std::uint32_t id) override {
    note();
    return desktop_->desktopImageURL(id);
  }
  bool showsNoPicture(std::uint32_t id) override {
    note();
    return desktop_->showsNoPicture(id);
  }
  WallpaperPictureOptions desktopImageOptions(std::uint32_t id) override {
    note();
    return desktop_->desktopImageOptions(id);
  }
  WallpaperResult<void> setDesktopImage(const std::filesystem::path& file, std::uint32_t id,
                                        const WallpaperPictureOptions& options) override {
    note();
    return desktop_->setDesktopImage(file, id, options);
  }

  [[nodiscard]] std::set<std::thread::id> threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
  }

private:
  void note() {
    std::lock_guard lock(mutex_);
    threads_.insert(std::this_thread::get_id());
  }

  std::shared_ptr<WallpaperWorkspaceProtocol> desktop_;
  mutable std::mutex mutex_;
  std::set<std::thread::id> threads_;
};

// A desktop's services may keep a call waiting for long (a stopped session bus, a slow command
// line): every call to the desktop, of a request, a restore and the quit's restore, is made on
// the service's one queue, never on the main thread.
TEST(WallpaperService, TheDesktopIsAskedOnlyOnTheQueue) {
  ServiceHarness h;
  auto noting = std::make_shared<ThreadNotingWorkspace>(h.workspace);
  WallpaperEnvironment environment = h.environment();
  environment.workspace = noting;
  WallpaperService service(environment, h.defaults, h.executor);
  const auto runAll = [&] {
    do {
      service.waitForPreparations();
    } while (h.executor.runPending() > 0);
  };
  service.apply(WinterWallpaperPreset::cozyCabin);
  runAll();
  service.restore();
  runAll();
  service.apply(WinterWallpaperPreset::auroraPeaks);
  runAll();
  EXPECT_EQ(service.state().activeWallpaper, WinterWallpaperPreset::auroraPeaks);
  service.shutdown();
  service.restoreForQuit();
  EXPECT_EQ(h.shownOn(kLeft), h.leftPicture);
  EXPECT_FALSE(service.state().hasAppliedWallpaper);
  EXPECT_EQ(h.workspace->calls.size(), 8u);  // two requests and two restores, on two displays

  const auto threads = noting->threads();
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

// A newer request supersedes an older one wherever the older one is: still painting, waiting
// behind another on the queue, or set with its completion not yet on the main thread. Every
// request is still prepared, but none is set once a newer one came in, no older completion
// reaches the record, and the record stays busy until the newest is set.
TEST(WallpaperService, NewerRequestSupersedesAnOlderOneWhereverItIs) {
  enum class Older { painting, queued, completionPending };
  struct Case {
    const char* name;
    Older older;
    // The older requests that were set before the newer one came in.
    std::size_t olderSets;
  };
  const Case kCases[] = {
      {"older one painting", Older::painting, 0},
      {"older one queued", Older::queued, 0},
      {"older one's completion pending", Older::completionPending, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ServiceHarness h;
    WallpaperService& service = h.make();
    std::vector<WinterWallpaperPreset> requests;
    switch (c.older) {
      case Older::painting:
        h.gate.close();
        requests = {WinterWallpaperPreset::cozyCabin, WinterWallpaperPreset::auroraPeaks};
        service.apply(requests[0]);
        h.gate.waitUntilBegun(1);
        service.apply(requests[1]);
        break;
      case Older::queued:
        h.gate.close();
        requests = {WinterWallpaperPreset::midnightPine, WinterWallpaperPreset::cozyCabin,
                    WinterWallpaperPreset::auroraPeaks};
        for (const auto preset : requests)
          service.apply(preset);
        h.gate.waitUntilBegun(1);
        break;
      case Older::completionPending:
        requests = {WinterWallpaperPreset::auroraPeaks, WinterWallpaperPreset::midnightPine};
        service.apply(requests[0]);
        service.waitForPreparations();
        h.gate.close();
        service.apply(requests[1]);
        // The older completion arrives while the newer request paints, and is dropped.
        EXPECT_EQ(h.executor.runPending(), 1u);
        EXPECT_EQ(service.state().activeWallpaper, std::nullopt);
        break;
    }
    EXPECT_TRUE(service.state().isApplying);
    h.gate.open();
    h.runAll();

    const WinterWallpaperPreset newest = requests.back();
    EXPECT_EQ(h.paintings, static_cast<int>(requests.size()));
    for (const auto preset : requests) {
      EXPECT_TRUE(std::filesystem::exists(h.fileOf(preset))) << rawValue(preset);
    }
    // One set per display of each request set; the newest last.
    const auto& calls = h.workspace->calls;
    ASSERT_EQ(calls.size(), 2 * (c.olderSets + 1));
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const auto request = requests[i / 2 == c.olderSets ? requests.size() - 1 : i / 2];
      EXPECT_EQ(calls[i].file, h.fileOf(request)) << i;
    }
    EXPECT_EQ(service.state(), (WallpaperServiceState{.activeWallpaper = newest,
                                                      .hasAppliedWallpaper = true,
                                                      .isApplying = false,
                                                      .notice = std::nullopt}));
  }
}

// A request that fails leaves the screens, the stored state and the published choice as they
// were, ends the busy state and says why, in the record and in the log.
TEST(WallpaperService, FailureKeepsThePreviousStateAndReportsIt) {
  struct Case {
    const char* name;
    bool failPainting;
    std::set<std::uint32_t> refusingDisplays;
    const char* logged;
  };
  const Case kCases[] = {
      {"painting fails", true, {}, "preparing the auroraPeaks wallpaper failed"},
      {"every display refuses", false, {kLeft, kRight}, "setting the auroraPeaks wallpaper failed"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    testing::LogCapture log;
    ServiceHarness h;
    WallpaperService& service = h.make();
    service.apply(WinterWallpaperPreset::cozyCabin);
    h.runAll();
    const WallpaperServiceState before = service.state();
    ASSERT_EQ(before.activeWallpaper, WinterWallpaperPreset::cozyCabin);

    h.failPainting = c.failPainting;
    h.workspace->failingDisplays = c.refusingDisplays;
    const int changesBefore = h.changes;
    service.apply(WinterWallpaperPreset::auroraPeaks);
    h.runAll();

    EXPECT_EQ(h.shownOn(kLeft), h.fileOf(WinterWallpaperPreset::cozyCabin));
    EXPECT_EQ(h.shownOn(kRight), h.fileOf(WinterWallpaperPreset::cozyCabin));
    WallpaperServiceState expected = before;
    expected.notice = MistvaleStringKey::wallpaperApplyFailedNotice;
    EXPECT_EQ(service.state(), expected);
    // Busy on, then the failure: each change told before it was made.
    EXPECT_EQ(h.changes - changesBefore, 2);
    EXPECT_THAT(log.text(), ::testing::HasSubstr(c.logged));

    // A new service over the same defaults reads the same choice.
    h.service.reset();
    EXPECT_EQ(h.make().state().activeWallpaper, WinterWallpaperPreset::cozyCabin);
  }
}

// The stored state is read once, by the one manager made with the service; requests and
// restores reuse it.
TEST(WallpaperService, OneManagerServesEveryRequest) {
  ServiceHarness h;
  WallpaperService& service = h.make();
  const auto readsAtStart = h.defaults.reads(WinterWallpaperManager::activePresetKey);
  EXPECT_EQ(readsAtStart, 1);
  for (const auto preset : EnumCases<WinterWallpaperPreset>::values) {
    service.apply(preset);
    h.runAll();
    EXPECT_EQ(service.state().activeWallpaper, preset);
  }
  service.restore();
  h.runAll();
  EXPECT_EQ(service.state().notice, MistvaleStringKey::wallpaperRestoredNotice);
  EXPECT_EQ(h.shownOn(kLeft), h.leftPicture);
  EXPECT_EQ(h.defaults.reads(WinterWallpaperManager::activePresetKey), readsAtStart);
}

// Shutting down or going away while a picture is painted waits for that painting only: what
// was queued behind it is skipped, and what completes reaches nothing.
TEST(WallpaperService, ShutdownWhileARequestRunsNeitherHangsNorSetsAPicture) {
  for (const bool destroyWhilePainting : {false, true}) {
    SCOPED_TRACE(destroyWhilePainting ? "destroyed while painting" : "shut down, then destroyed");
    ServiceHarness h;
    WallpaperService& service = h.make();
    h.gate.close();
    service.apply(WinterWallpaperPreset::cozyCabin);
    service.apply(WinterWallpaperPreset::midnightPine);
    h.gate.waitUntilBegun(1);
    if (destroyWhilePainting) {
      // The painting ends while, or before, the destruction waits for it.
      std::thread opener([&h] { h.gate.open(); });
      h.service.reset();
      opener.join();
    } else {
      service.shutdown();
      EXPECT_FALSE(service.state().isApplying);
      service.apply(WinterWallpaperPreset::auroraPeaks);  // refused
      EXPECT_FALSE(service.state().isApplying);
      h.gate.open();
      h.service.reset();
      // The preparation queued before the shutdown never began.
      EXPECT_EQ(h.gate.begun(), 1);
    }
    h.executor.runPending();
    EXPECT_TRUE(h.workspace->calls.empty());
    EXPECT_EQ(h.shownOn(kLeft), h.leftPicture);
  }
}

// Restoring drops a request in flight, keeps the record busy until the desktop has answered,
// and is still allowed after shutdown.
TEST(WallpaperService, RestoreDropsTheRequestInFlightAndWorksAfterShutdown) {
  ServiceHarness h;
  WallpaperService& service = h.make();
  service.apply(WinterWallpaperPreset::midnightPine);
  h.runAll();
  h.gate.close();
  service.apply(WinterWallpaperPreset::cozyCabin);
  service.restore();
  EXPECT_TRUE(service.state().isApplying);
  h.gate.open();
  h.runAll();
  EXPECT_EQ(service.state(), (WallpaperServiceState{
                                 .activeWallpaper = std::nullopt,
                                 .hasAppliedWallpaper = false,
                                 .isApplying = false,
                                 .notice = MistvaleStringKey::wallpaperRestoredNotice,
                             }));
  ASSERT_TRUE(h.recordBeforeChange.has_value());
  EXPECT_TRUE(h.recordBeforeChange->isApplying);  // told while the old record still stood
  EXPECT_EQ(h.shownOn(kLeft), h.leftPicture);
  for (const auto& call : h.workspace->calls) {
    EXPECT_NE(call.file, h.fileOf(WinterWallpaperPreset::cozyCabin));  // the dropped request
  }

  service.apply(WinterWallpaperPreset::auroraPeaks);
  h.runAll();
  service.shutdown();
  service.restoreForQuit();
  EXPECT_EQ(h.shownOn(kRight), h.rightPicture);
  EXPECT_FALSE(service.state().hasAppliedWallpaper);
  EXPECT_EQ(service.state().notice, std::nullopt);  // the quit's restore leaves no notice
}

// A desktop that says another program changed a picture has the tick checked at once, from the
// desktop's own thread, with no popover opened: a desktop that keeps copies of what it is asked
// about is asked when it names every picture of ours without one. Once the service is gone, a
// late notice reaches nothing.
TEST(WallpaperService, TickFollowsTheDesktopsChangeNotices) {
  ServiceHarness h;
  h.workspace->keepsCopies = true;
  h.workspace->namesEveryOwn = true;
  WallpaperService& service = h.make();
  service.apply(WinterWallpaperPreset::cozyCabin);
  h.runAll();
  ASSERT_EQ(service.state().activeWallpaper, WinterWallpaperPreset::cozyCabin);
  const auto tellFromAnotherThread = [&] {
    std::thread desktop([&] { h.workspace->tellShownChanged(); });
    desktop.join();
    h.runAll();
  };

  // Our own change, told as well, keeps the tick.
  tellFromAnotherThread();
  EXPECT_EQ(service.state().activeWallpaper, WinterWallpaperPreset::cozyCabin);

  const auto chosen = h.folder.path() / "chosen.png";
  std::ofstream(chosen) << "own";
  h.workspace->displays[kLeft].picture = chosen;
  tellFromAnotherThread();
  EXPECT_EQ(service.state().activeWallpaper, WinterWallpaperPreset::cozyCabin);
  // A picture not ours that such a desktop names nothing for (the root window's snapshot is
  // kept only when asked with copies).
  h.workspace->displays[kRight].picture = chosen;
  h.workspace->unreadableDisplays = {kRight};
  tellFromAnotherThread();
  EXPECT_EQ(service.state().activeWallpaper, std::nullopt);
  EXPECT_TRUE(service.state().hasAppliedWallpaper);

  h.service.reset();
  tellFromAnotherThread();
  EXPECT_EQ(h.executor.runPending(), 0u);
}

// The preset's tick follows what the desktop shows: once the user has chosen pictures of their
// own on every display, asking again takes the tick away, while Restore stays available (and
// would leave those pictures alone). While a display still shows the winter picture, it stays.
TEST(WallpaperService, TickFollowsWhatTheDesktopShows) {
  ServiceHarness h;
  WallpaperService& service = h.make();
  service.apply(WinterWallpaperPreset::cozyCabin);
  h.runAll();
  ASSERT_EQ(service.state().activeWallpaper, WinterWallpaperPreset::cozyCabin);
  const auto chosen = h.folder.path() / "chosen.png";
  std::ofstream(chosen) << "own";

  h.workspace->displays[kLeft].picture = chosen;
  service.refreshShown();
  h.runAll();
  EXPECT_EQ(service.state().activeWallpaper, WinterWallpaperPreset::cozyCabin);

  h.workspace->displays[kRight].picture = chosen;
  // A desktop that keeps a copy of what it is asked about is not asked for the tick.
  h.workspace->keepsCopies = true;
  const auto setsBefore = h.workspace->calls.size();
  service.refreshShown();
  h.runAll();
  EXPECT_EQ(service.state().activeWallpaper, WinterWallpaperPreset::cozyCabin);
  EXPECT_EQ(h.workspace->calls.size(), setsBefore);

  h.workspace->keepsCopies = false;
  service.refreshShown();
  h.runAll();
  EXPECT_EQ(service.state().activeWallpaper, std::nullopt);
  EXPECT_TRUE(service.state().hasAppliedWallpaper);
  EXPECT_FALSE(service.state().isApplying);
  // A later launch reads the same.
  h.service.reset();
  EXPECT_EQ(h.make().state().activeWallpaper, std::nullopt);
}

// A restore the desktop did not confirm claims nothing: it ends in the failure notice and
// Restore stays available.
TEST(WallpaperService, UnconfirmedRestoreClaimsNoSuccess) {
  ServiceHarness h;
  WallpaperService& service = h.make();
  service.apply(WinterWallpaperPreset::cozyCabin);
  h.runAll();
  h.workspace->unconfirmedDisplays = {kLeft, kRight};
  service.restore();
  h.runAll();
  EXPECT_EQ(service.state().notice, MistvaleStringKey::wallpaperApplyFailedNotice);
  EXPECT_TRUE(service.state().hasAppliedWallpaper);
}

}  // namespace
}  // namespace mistvale
