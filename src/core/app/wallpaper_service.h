#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/app/wallpaper_environment.h"
#include "core/app/wallpaper_service_state.h"
#include "core/base/executor.h"
#include "core/base/lifetime_token.h"
#include "core/base/serial_queue.h"
#include "core/settings/user_defaults.h"
#include "core/vocabulary/winter_wallpaper_preset.h"
#include "core/wallpaper/winter_wallpaper_manager.h"

namespace mistvale {

// The winter wallpapers as the application uses them: one manager for the service's whole
// life, a serial queue of its own on which everything that touches the files or the desktop
// runs, and one published state record.
//
// A request is prepared and then set on every screen on the queue, but only if no newer
// request, restore or shutdown came in before its setting began: each of those raises the
// request epoch, and a request whose epoch is no longer the current one sets nothing (it is
// still prepared, in order). A restore runs on the queue too, after whatever was asked before
// it. What a piece of work ends in is posted to the main thread, which publishes it unless a
// newer request, restore or shutdown came in meanwhile. A failure keeps the screens and the
// stored state as they were and ends in a notice.
//
// The desktop is asked off the main thread because its services may hang: a session bus whose
// daemon is stopped leaves a call waiting for its timeout, a desktop's command line may take
// seconds, and the popover must answer meanwhile. While work runs the record says so
// (isApplying), and the popover offers no new request.
//
// The record changes only on the main thread, which `mainExecutor` serves; the manager is used
// only on the queue once the service is built.
class WallpaperService {
public:
  // Builds the manager from the stored state and removes the temporary pictures that a killed
  // run left in the cache. `defaults` and `mainExecutor` must outlive the service.
  WallpaperService(const WallpaperEnvironment& environment, UserDefaults& defaults,
                   Executor& mainExecutor);
  // Joins the queue (QueueShutdown::JoinThread): a request that runs is waited for, one not
  // yet begun is skipped, a restore asked for still runs, and what completes then reaches
  // nothing of this service.
  ~WallpaperService();
  WallpaperService(const WallpaperService&) = delete;
  WallpaperService& operator=(const WallpaperService&) = delete;

  [[nodiscard]] const WallpaperServiceState& state() const { return state_; }
  // Called on the main thread before each replacement of the record.
  std::function<void()> onStateWillChange;

  // Prepares the preset's picture and sets it on every screen, on the queue. Refused after
  // shutdown().
  void apply(WinterWallpaperPreset preset);
  // Gives every screen the user's own picture back, on the queue after the work asked before
  // it; a request not yet setting its picture is dropped. Still allowed after shutdown().
  void restore();
  // Asks the desktop, on the queue, whether a winter picture is still shown, so that the
  // popover's tick follows what the desktop shows (see
  // WinterWallpaperManager::refreshActivePreset()). Does nothing while work runs, after
  // shutdown() or when no preset is marked. Also asked on its own whenever the desktop says that
  // another program changed a picture (WallpaperWorkspaceProtocol::setShownChangeObserver()).
  void refreshShown();
  // The first step of the application's quit: drops a request in flight and refuses later
  // ones; requests not yet begun are skipped.
  void shutdown();
  // The user's own pictures back at quit, when a winter picture is shown; the notice stays as
  // it was. Waits for the queue (the work running there ends first), kQuitRestoreLimit at most
  // with a short slack: no call to the desktop waits past it, and what is not restored by then
  // keeps its backup for the next run.
  void restoreForQuit();
  static constexpr std::chrono::milliseconds kQuitRestoreLimit{3000};
  static constexpr std::chrono::milliseconds kQuitRestoreSlack{500};

  // Blocks until the work requested so far has run on the queue; its completions are then
  // waiting on the main executor. For tests and tools; never on the main thread of an event
  // loop.
  void waitForPreparations();

private:
  // What the manager holds after a piece of work, as the queue hands it to the main thread.
  struct ManagerState {
    std::optional<WinterWallpaperPreset> activePreset;
    bool hasAppliedWallpaper = false;
  };
  // Raises the request epoch on the main thread and tells the queue; returns the new value.
  std::uint64_t raiseEpoch();
  // On the queue (or while the service is built).
  [[nodiscard]] ManagerState managerState() const;
  // The continuations on the main thread.
  void finishWork(std::uint64_t epoch, const ManagerState& after,
                  std::optional<MistvaleStringKey> notice);
  void failApply(std::uint64_t epoch);
  // Tells the observer, then replaces the record.
  void publish(const WallpaperServiceState& next);
  // The record with the manager's state, the given notice and no request in flight.
  [[nodiscard]] static WallpaperServiceState settledState(const ManagerState& manager,
                                                          std::optional<MistvaleStringKey> notice);

  // Hands the workspace's change notices, from its own thread, to the main thread while the
  // service exists; emptied when it goes, under its lock, since the workspace may outlive it.
  struct ShownChangeRelay {
    std::mutex mutex;
    std::function<void()> post;
  };

  Executor& mainExecutor_;
  std::shared_ptr<ShownChangeRelay> shownChangeRelay_ = std::make_shared<ShownChangeRelay>();
  // Used on the queue only, once built.
  WinterWallpaperManager manager_;
  WallpaperServiceState state_;
  // Rises with every request, every restore and shutdown; main thread only.
  std::uint64_t epoch_ = 0;
  // epoch_ as the queue reads it.
  std::atomic<std::uint64_t> queuedEpoch_ = 0;
  bool isShutDown_ = false;
  // Read by the queue: set once the service shuts down or goes.
  std::atomic<bool> skipsPreparations_ = false;
  LifetimeToken lifetime_;
  // Declared last, so that it is joined first, while what its work uses still exists.
  SerialQueue queue_{"mistvale.wallpaper", QueueShutdown::JoinThread};
};

}  // namespace mistvale
