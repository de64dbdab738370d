#include "core/sound/winter_sound_engine.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/base/log.h"

namespace mistvale {
namespace {

// Cue times are seconds of uptime in double precision, so an elapsed time of exactly one
// interval can come out a hair short (10.09 - 10.00 is 0.0899999...). A nanosecond of
// tolerance lets it pass, as an equal interval should.
constexpr double kIntervalTolerance = 1e-9;

}  // namespace

double WinterSoundEngine::minimumInterval(WinterSoundEffect effect) {
  switch (effect) {
    case WinterSoundEffect::icicleShatter: return 0.09;
    case WinterSoundEffect::snowballThump: return 0.08;
    case WinterSoundEffect::snowcatPurr: return 0.38;
    case WinterSoundEffect::sleighBells: return 0.25;
  }
  return 0.0;
}

WinterSoundEngine::WinterSoundEngine(BackendFactory backendFactory, const Clock& clock)
    : backendFactory_(std::move(backendFactory)), clock_(clock) {}

WinterSoundEngine::~WinterSoundEngine() {
  dropBackend();
}

void WinterSoundEngine::setEnabled(bool enabled) {
  if (enabled == isEnabled_) return;
  isEnabled_ = enabled;
  if (!enabled) {
    // Switching sound off and on again is the user's way to ask for a try right away.
    retryDelay_ = 0;
    retryNotBefore_.reset();
  }
  updateBackend();
}

void WinterSoundEngine::setPaused(bool paused) {
  if (paused == isPaused_) return;
  isPaused_ = paused;
  updateBackend();
}

void WinterSoundEngine::play(WinterSoundEffect effect, double now) {
  if (!isEnabled_ || isPaused_) return;
  auto& lastPlay = lastPlayTimes_[static_cast<std::size_t>(effect)];
  if (lastPlay && now - *lastPlay < minimumInterval(effect) - kIntervalTolerance) return;
  // The cue counts as played before any audio work, so the rate limit holds even when the
  // output then fails.
  lastPlay = now;

  if (!backend_) updateBackend();
  if (!backend_) return;
  if (!backend_->isRunning()) {
    if (!mayTryStart()) return;
    // A backend whose start fails here stays: the next accepted cue after the back-off
    // starts it again.
    if (const auto started = backend_->start(); !started) {
      noteStartFailed(started.error());
      return;
    }
    if (!backend_->isRunning()) return;
  }
  noteRunning();
  backend_->play(effect);
}

void WinterSoundEngine::updateBackend() {
  if (!isEnabled_ || isPaused_) {
    dropBackend();
    return;
  }
  if (backend_ || !mayTryStart()) return;
  std::unique_ptr<WinterAudioBackend> made = backendFactory_();
  if (!made) return;
  if (const auto started = made->start(); !started) {
    made->stop();
    noteStartFailed(started.error());
    return;
  }
  backend_ = std::move(made);
}

bool WinterSoundEngine::mayTryStart() const {
  return !retryNotBefore_ || clock_.now() >= *retryNotBefore_;
}

void WinterSoundEngine::noteStartFailed(const Error& error) {
  retryDelay_ = retryDelay_ == 0 ? kFirstRetryDelay : std::min(retryDelay_ * 2, kLongestRetryDelay);
  retryNotBefore_ = clock_.now() + retryDelay_;
  if (isOutageReported_) return;
  isOutageReported_ = true;
  logWarning("WinterSoundEngine: no audio output (" + error.message +
             "); sound effects stay silent until it comes back");
}

void WinterSoundEngine::noteRunning() {
  retryDelay_ = 0;
  retryNotBefore_.reset();
  if (!isOutageReported_) return;
  isOutageReported_ = false;
  logInfo("WinterSoundEngine: audio output is back");
}

void WinterSoundEngine::dropBackend() {
  if (!backend_) return;
  backend_->stop();
  backend_.reset();
}

}  // namespace mistvale
