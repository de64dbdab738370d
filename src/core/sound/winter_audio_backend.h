#pragma once

#include "core/base/result.h"
#include "core/vocabulary/winter_sound_effect.h"

namespace mistvale {

// The sound engine's only door to the audio output. The engine holds one backend at a time,
// made by the factory it was given, and calls every operation on the main thread.
class WinterAudioBackend {
public:
  virtual ~WinterAudioBackend() = default;

  // Whether a play would be heard right now.
  [[nodiscard]] virtual bool isRunning() const = 0;
  // Brings the output up; does nothing while it runs. A start that succeeds may still leave
  // the output coming up in the background (isRunning() false until it is ready).
  [[nodiscard]] virtual Result<void> start() = 0;
  // Tears the output down; a later start() brings it up again.
  virtual void stop() = 0;
  // Plays one effect now, or nothing when the output is not running; never fails visibly.
  virtual void play(WinterSoundEffect effect) = 0;
};

}  // namespace mistvale
