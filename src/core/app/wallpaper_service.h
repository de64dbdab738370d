#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/app/wallpaper_environment.h"
#include "core/app/wallpaper_service_state.h"
#include "core/base/executor.h"
#include "core/base/lifetime_token.h"
#include "core/base/serial_queue.h"
#include "core/settings/user_defaults.h"
#include "core/wallpaper/winter_wallpaper_manager.h"
#include "core/wallpaper/winter_wallpaper_preset.h"

namespace mistvale {

// The winter wallpapers as the application uses them: one manager for the service's whole
// life, a serial queue of its own on which a requested preset's picture file is prepared, and
// one published state record.
//
// A request is prepared on the queue, then set on every screen on the main thread, but only if
// no newer request, restore or shutdown came in between: each of those raises the request
// epoch, and a preparation whose epoch is no longer the current one is dropped when it
// completes. Every request is prepared, in order, even one already superseded. Restoring runs at
// once on the main thread. A failure keeps the screens and the stored state as they were and
// ends in a notice.
//
// Everything but the preparation runs on the main thread, which `mainExecutor` serves; the
// record changes only there. The queue calls only the manager's file preparation, which reads
// nothing the main thread changes.
class WallpaperService {
public:
  // Builds the manager from the stored state and removes the temporary pictures that a killed
  // run left in the cache. `defaults` and `mainExecutor` must outlive the service.
  WallpaperService(const WallpaperEnvironment& environment, UserDefaults& defaults,
                   Executor& mainExecutor);
  // Joins the queue (QueueShutdown::JoinThread): a preparation that runs is waited for, one
  // not yet begun is skipped, and what completes then reaches nothing of this service.
  ~WallpaperService();
  WallpaperService(const WallpaperService&) = delete;
  WallpaperService& operator=(const WallpaperService&) = delete;

  [[nodiscard]] const WallpaperServiceState& state() const { return state_; }
  // Called on the main thread before each replacement of the record.
  std::function<void()> onStateWillChange;

  // Prepares the preset's picture in the background, then sets it on every screen. Refused
  // after shutdown().
  void apply(WinterWallpaperPreset preset);
  // Gives every screen the user's own picture back and drops a request in flight. Still
  // allowed after shutdown().
  void restore();
  // The first step of the application's quit: drops a request in flight and refuses later
  // ones; preparations not yet begun are skipped.
  void shutdown();
  // The user's own pictures back at quit, when a winter picture is shown; the notice stays as
  // it was.
  void restoreForQuit();

  // Blocks until the preparations requested so far have run; their completions are then
  // waiting on the main executor. For tests and tools; never on the main thread of an event
  // loop.
  void waitForPreparations();

private:
  // The continuations of a request on the main thread.
  void finishApply(WinterWallpaperPreset preset, std::uint64_t epoch);
  void failApply(std::uint64_t epoch);
  // Tells the observer, then replaces the record.
  void publish(const WallpaperServiceState& next);
  // The record with the manager's stored state, the given notice and no request in flight.
  [[nodiscard]] WallpaperServiceState settledState(std::optional<MistvaleStringKey> notice) const;

  Executor& mainExecutor_;
  WinterWallpaperManager manager_;
  WallpaperServiceState state_;
  // Rises with every request, every restore and shutdown; main thread only.
  std::uint64_t epoch_ = 0;
  bool isShutDown_ = false;
  // Read by the queue: set once the service shuts down or goes.
  std::atomic<bool> skipsPreparations_ = false;
  LifetimeToken lifetime_;
  // Declared last, so that it is joined first, while what its work uses still exists.
  SerialQueue queue_{"mistvale.wallpaper", QueueShutdown::JoinThread};
};

}  // namespace mistvale
