#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "core/base/clock.h"
#include "core/sound/winter_audio_backend.h"
#include "core/vocabulary/winter_sound_effect.h"

namespace mistvale {

// The one object through which the application plays the winter sound effects. It decides
// whether a cue is heard: sound must be switched on, the scene must not be paused, and each
// effect plays at most once per minimum interval. It holds an audio backend only while sound
// may play, makes it lazily through its factory, and drops it as soon as sound is switched
// off or paused, so a silent application holds no audio connection at all.
//
// A failed start is not retried at once: the engine waits a back-off (1 s, doubling up to
// 30 s) before it tries again, so that a missing or hung sound server costs the main thread
// at most one bounded start per back-off. Switching sound off forgets the back-off. An
// outage is logged once, and so is the output's return.
//
// Everything here runs on the main thread; the engine has no lock.
class WinterSoundEngine {
public:
  using BackendFactory = std::function<std::unique_ptr<WinterAudioBackend>()>;

  static constexpr double kFirstRetryDelay = 1.0;
  static constexpr double kLongestRetryDelay = 30.0;

  // The minimum time between two accepted plays of `effect`, in seconds.
  [[nodiscard]] static double minimumInterval(WinterSoundEffect effect);

  // Touches no audio. `clock` times the back-off and must outlive the engine.
  WinterSoundEngine(BackendFactory backendFactory, const Clock& clock);
  ~WinterSoundEngine();
  WinterSoundEngine(const WinterSoundEngine&) = delete;
  WinterSoundEngine& operator=(const WinterSoundEngine&) = delete;

  // The user's sound setting; a change makes or drops the backend.
  void setEnabled(bool enabled);
  // Whether the scene is paused (by the user or the render policy); likewise.
  void setPaused(bool paused);
  // Plays `effect` if the gates, its rate limit and the back-off allow. `now` is seconds of
  // system uptime at the cue.
  void play(WinterSoundEffect effect, double now);

  [[nodiscard]] bool isEnabled() const { return isEnabled_; }
  [[nodiscard]] bool isPaused() const { return isPaused_; }
  [[nodiscard]] WinterAudioBackend* backend() const { return backend_.get(); }
  // While a back-off runs, the time before which no start is tried.
  [[nodiscard]] std::optional<double> retryNotBefore() const { return retryNotBefore_; }

private:
  void updateBackend();
  // Whether a start may be tried now, or the back-off still runs.
  [[nodiscard]] bool mayTryStart() const;
  void noteStartFailed(const Error& error);
  void noteRunning();
  void dropBackend();

  bool isEnabled_ = false;
  bool isPaused_ = false;
  std::unique_ptr<WinterAudioBackend> backend_;
  const BackendFactory backendFactory_;
  const Clock& clock_;
  // Per effect, the `now` of the last play that passed the rate limit; never cleared.
  std::array<std::optional<double>, EnumCases<WinterSoundEffect>::values.size()> lastPlayTimes_;

  double retryDelay_ = 0;
  std::optional<double> retryNotBefore_;
  bool isOutageReported_ = false;
};

}  // namespace mistvale
